// Minkowski sums of simple integer polygons for the no-fit-polygon kernel.
//
// The sum of two convex polygons is found in linear time by merging their
// edges in angular order (de Berg et al., Computational Geometry, ch. 13).
// A simple polygon is the union of its convex pieces, so A (+) B is the
// union of the pairwise sums of the pieces; ear clipping gives triangles and
// the Hertel-Mehlhorn pass merges them into a few convex pieces. Uniting a
// few large, overlapping convex sums is much cheaper for Clipper than
// uniting n x m thin edge parallelograms, and better conditioned.
//
// All predicates are exact: coordinates are below 2^51 in magnitude, so
// cross products fit in 128-bit integers.

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "nesting/contour/minkowski_sum_internal.h"

namespace dtf::contour_clipper_detail {

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;
using Wide = __int128;

// (a - o) x (b - o), exactly.
Wide cross(const IntPoint& o, const IntPoint& a, const IntPoint& b) {
  return static_cast<Wide>(a.X - o.X) * (b.Y - o.Y) - static_cast<Wide>(a.Y - o.Y) * (b.X - o.X);
}

Wide dot(const IntPoint& o, const IntPoint& a, const IntPoint& b) {
  return static_cast<Wide>(a.X - o.X) * (b.X - o.X) + static_cast<Wide>(a.Y - o.Y) * (b.Y - o.Y);
}

bool in_closed_triangle(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& p) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// The ring counter-clockwise, without repeated points or straight-through
// vertices. False for a ring with a spike (a vertex where the outline turns
// back on itself) or without area: those are not simple.
bool normalized_ring(const Path& polygon, Path& ring) {
  ring.clear();
  for (const IntPoint& p : polygon) {
    if (ring.empty() || !(ring.back() == p)) ring.push_back(p);
  }
  while (ring.size() >= 2 && ring.back() == ring.front()) ring.pop_back();
  bool changed = true;
  while (changed && ring.size() >= 3) {
    changed = false;
    for (std::size_t i = 0; i < ring.size() && ring.size() >= 3; ++i) {
      const std::size_t n = ring.size();
      const IntPoint& prev = ring[(i + n - 1) % n];
      const IntPoint& next = ring[(i + 1) % n];
      if (cross(prev, ring[i], next) != 0) continue;
      if (dot(ring[i], prev, next) >= 0) return false;  // a spike, or a repeated point
      ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
      changed = true;
      --i;
    }
  }
  if (ring.size() < 3) return false;
  const double area = ClipperLib::Area(ring);
  if (area == 0.0) return false;
  if (area < 0.0) std::reverse(ring.begin(), ring.end());
  return true;
}

using Triangle = std::array<std::uint32_t, 3>;

bool ear_clip(const Path& ring, std::vector<Triangle>& triangles) {
  const auto n = static_cast<std::uint32_t>(ring.size());
  std::vector<std::uint32_t> prev(n);
  std::vector<std::uint32_t> next(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    prev[i] = (i + n - 1) % n;
    next[i] = (i + 1) % n;
  }
  auto is_ear = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    if (cross(ring[a], ring[b], ring[c]) <= 0) return false;
    for (std::uint32_t v = next[c]; v != a; v = next[v]) {
      if (in_closed_triangle(ring[a], ring[b], ring[c], ring[v])) return false;
    }
    return true;
  };
  std::uint32_t remaining = n;
  std::uint32_t i = 0;
  std::uint32_t misses = 0;
  while (remaining > 3) {
    const std::uint32_t a = prev[i];
    const std::uint32_t c = next[i];
    if (is_ear(a, i, c)) {
      triangles.push_back({a, i, c});
      next[a] = c;
      prev[c] = a;
      --remaining;
      misses = 0;
      i = a;
    } else {
      i = c;
      if (++misses > remaining) return false;  // no ear left: not simple
    }
  }
  if (cross(ring[prev[i]], ring[i], ring[next[i]]) <= 0) return false;
  triangles.push_back({prev[i], i, next[i]});
  return true;
}

// Hertel-Mehlhorn: each diagonal of the triangulation goes when the two
// pieces it separates form a convex piece without it.
std::vector<std::vector<std::uint32_t>> merge_into_convex(const Path& ring, const std::vector<Triangle>& triangles) {
  std::vector<std::vector<std::uint32_t>> pieces;
  std::vector<bool> alive;
  std::unordered_map<std::uint64_t, std::size_t> owner;  // directed edge -> piece
  auto key = [](std::uint32_t u, std::uint32_t v) { return (static_cast<std::uint64_t>(u) << 32) | v; };
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) owner[key(t[k], t[(k + 1) % 3])] = pieces.size();
    pieces.push_back({t[0], t[1], t[2]});
    alive.push_back(true);
  }
  auto position = [](const std::vector<std::uint32_t>& piece, std::uint32_t v) {
    return static_cast<std::size_t>(std::find(piece.begin(), piece.end(), v) - piece.begin());
  };
  for (const Triangle& t : triangles) {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t u = t[k];
      const std::uint32_t v = t[(k + 1) % 3];
      if (u > v) continue;  // each diagonal once
      auto pu = owner.find(key(u, v));
      auto pv = owner.find(key(v, u));
      if (pu == owner.end() || pv == owner.end()) continue;  // a polygon edge
      const std::size_t p = pu->second;
      const std::size_t q = pv->second;
      if (p == q || !alive[p] || !alive[q]) continue;
      const std::vector<std::uint32_t>& a = pieces[p];  // holds u -> v
      const std::vector<std::uint32_t>& b = pieces[q];  // holds v -> u
      const std::size_t iu = position(a, u);
      const std::size_t iv = position(b, v);
      const std::uint32_t before_u = a[(iu + a.size() - 1) % a.size()];
      const std::uint32_t after_u = b[(iv + 2) % b.size()];
      const std::uint32_t before_v = b[(iv + b.size() - 1) % b.size()];
      const std::uint32_t after_v = a[(iu + 2) % a.size()];
      if (cross(ring[before_u], ring[u], ring[after_u]) < 0 || cross(ring[before_v], ring[v], ring[after_v]) < 0) {
        continue;  // the diagonal is needed
      }
      // a from v round to u, then b's vertices strictly between u and v.
      std::vector<std::uint32_t> merged;
      merged.reserve(a.size() + b.size() - 2);
      for (std::size_t s = 0; s < a.size(); ++s) merged.push_back(a[(iu + 1 + s) % a.size()]);
      for (std::size_t s = 2; s < b.size(); ++s) merged.push_back(b[(iv + s) % b.size()]);
      owner.erase(key(u, v));
      owner.erase(key(v, u));
      for (std::size_t s = 0; s < merged.size(); ++s) {
        const std::uint64_t e = key(merged[s], merged[(s + 1) % merged.size()]);
        if (auto it = owner.find(e); it != owner.end()) it->second = p;
      }
      pieces[p] = std::move(merged);
      alive[q] = false;
      pieces[q].clear();
    }
  }
  std::vector<std::vector<std::uint32_t>> out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (alive[i]) out.push_back(std::move(pieces[i]));
  }
  return out;
}

// The sum of two convex counter-clockwise polygons: both walked from their
// lowest (then leftmost) vertex, edges taken in angular order.
Path convex_sum(const Path& a, const Path& b) {
  auto lowest = [](const Path& p) {
    std::size_t k = 0;
    for (std::size_t i = 1; i < p.size(); ++i) {
      if (p[i].Y < p[k].Y || (p[i].Y == p[k].Y && p[i].X < p[k].X)) k = i;
    }
    return k;
  };
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  const std::size_t sa = lowest(a);
  const std::size_t sb = lowest(b);
  Path out;
  out.reserve(na + nb);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < na || j < nb) {
    const IntPoint& pa = a[(sa + i) % na];
    const IntPoint& pb = b[(sb + j) % nb];
    out.push_back({pa.X + pb.X, pa.Y + pb.Y});
    if (i == na) {
      ++j;
      continue;
    }
    if (j == nb) {
      ++i;
      continue;
    }
    const IntPoint& qa = a[(sa + i + 1) % na];
    const IntPoint& qb = b[(sb + j + 1) % nb];
    const Wide turn = static_cast<Wide>(qa.X - pa.X) * (qb.Y - pb.Y) - static_cast<Wide>(qa.Y - pa.Y) * (qb.X - pb.X);
    if (turn >= 0) ++i;
    if (turn <= 0) ++j;
  }
  return out;
}

}  // namespace

bool convex_pieces(const Path& polygon, std::vector<Path>& pieces) {
  pieces.clear();
  Path ring;
  if (!normalized_ring(polygon, ring)) return false;
  std::vector<Triangle> triangles;
  triangles.reserve(ring.size());
  if (!ear_clip(ring, triangles)) return false;
  for (const std::vector<std::uint32_t>& piece : merge_into_convex(ring, triangles)) {
    Path path;
    path.reserve(piece.size());
    for (std::uint32_t v : piece) path.push_back(ring[v]);
    pieces.push_back(std::move(path));
  }
  return true;
}

bool minkowski_sum_by_convex_pieces(const Path& a, const Path& b, Paths& solution,
                                    const std::function<bool()>& cancel) {
  std::vector<Path> pieces_a;
  std::vector<Path> pieces_b;
  if (!convex_pieces(a, pieces_a) || !convex_pieces(b, pieces_b)) return false;
  // Piece by piece of A: each partial union is small, and the final union
  // sees only a few outlines.
  ClipperLib::Clipper all;
  Paths partial;
  for (const Path& pa : pieces_a) {
    if (cancel && cancel()) {
      solution.clear();
      return true;
    }
    ClipperLib::Clipper clipper;
    for (const Path& pb : pieces_b) clipper.AddPath(convex_sum(pa, pb), ClipperLib::ptSubject, true);
    if (!clipper.Execute(ClipperLib::ctUnion, partial, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) return false;
    all.AddPaths(partial, ClipperLib::ptSubject, true);
  }
  return all.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
}

// The parallelograms alone are the sum of the two boundaries; every other
// point of A (+) B lies in one of the two moved outlines (where the
// boundaries do not meet, one copy holds the other), so the union is
// exactly the sum. The two outlines also fill the middle of the band of
// thin, edge-sharing parallelograms, which Clipper's union alone sometimes
// gets wrong: it can drop a part of the sum.
void minkowski_sum_by_edge_parallelograms(const Path& a, const Path& b, Paths& solution) {
  ClipperLib::Clipper clipper;
  const std::size_t m = a.size();
  const std::size_t n = b.size();
  Path quad(4);
  for (std::size_t i = 0; i < n; ++i) {
    const IntPoint& b0 = b[i];
    const IntPoint& b1 = b[(i + 1) % n];
    for (std::size_t j = 0; j < m; ++j) {
      const IntPoint& a0 = a[j];
      const IntPoint& a1 = a[(j + 1) % m];
      quad[0] = {b0.X + a0.X, b0.Y + a0.Y};
      quad[1] = {b1.X + a0.X, b1.Y + a0.Y};
      quad[2] = {b1.X + a1.X, b1.Y + a1.Y};
      quad[3] = {b0.X + a1.X, b0.Y + a1.Y};
      if (!ClipperLib::Orientation(quad)) ClipperLib::ReversePath(quad);
      clipper.AddPath(quad, ClipperLib::ptSubject, true);  // a flat one is refused, as it should be
    }
  }
  auto add_moved = [&](const Path& outline, const IntPoint& by) {
    Path moved = outline;
    for (IntPoint& p : moved) {
      p.X += by.X;
      p.Y += by.Y;
    }
    if (!ClipperLib::Orientation(moved)) ClipperLib::ReversePath(moved);
    clipper.AddPath(moved, ClipperLib::ptSubject, true);
  };
  add_moved(a, b.front());
  add_moved(b, a.front());
  if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero)) {
    solution.clear();
  }
}

void minkowski_sum(const Path& a, const Path& b, Paths& solution, const std::function<bool()>& cancel) {
  if (minkowski_sum_by_convex_pieces(a, b, solution, cancel)) return;
  solution.clear();
  minkowski_sum_by_edge_parallelograms(a, b, solution);
}

}  // namespace dtf::contour_clipper_detail
