#pragma once

// What a PDF's cross-reference sections claim, checked before its bytes
// reach the renderer. MuPDF trusts those claims while it opens a file: it
// reads every entry field byte by byte for as many bytes as /W declares (a
// width of 2^31 costs seconds per entry), sizes its object table by the
// highest object number a section names, and searches its subsection list
// once for every subsection. All of that happens under the renderer's
// process-wide lock, so a few hundred bytes could stall every PDF in the
// process. This pre-scan follows the sections MuPDF reads (the last
// startxref, then /XRefStm and /Prev) and refuses claims that the file's
// own data cannot back; it reads only dictionaries and subsection headers,
// never decodes a stream, and its own work is bounded by the limits below.
//
// A cross-reference that MuPDF could not read at all is left alone: MuPDF
// then rebuilds the table by scanning the objects themselves.

#include <cstdint>
#include <string>
#include <string_view>

namespace dtf {

// Bytes of one field of a cross-reference stream entry: a 64-bit offset at
// most, as qpdf (and so the White inspector) also requires.
inline constexpr int kMaxXrefFieldBytes = 8;
// Sections followed through /Prev and /XRefStm.
inline constexpr std::size_t kMaxXrefSections = 1024;
// Subsections of one section, and of all sections together; MuPDF's cost
// grows with the square of the former.
inline constexpr std::size_t kMaxXrefSubsections = 8192;
inline constexpr std::size_t kMaxXrefSubsectionsTotal = 32768;
// Entry bytes MuPDF reads over all sections, repeated reads included.
inline constexpr std::uint64_t kMaxXrefEntryBytes = 536870912;  // 512 MiB
// What a section may claim beyond what its data can hold, so that a
// slightly damaged table stays MuPDF's to repair; and how far object
// numbers may reach beyond the entries listed. MuPDF spends about 44 bytes
// per object number, so either allowance costs a few MiB at most.
inline constexpr std::uint64_t kXrefClaimSlackBytes = 65536;
inline constexpr std::uint64_t kXrefClaimSlackEntries = 65536;
// The dictionary of one section must end within this many bytes, and the
// dictionaries of all sections together within the total.
inline constexpr std::size_t kMaxXrefDictionaryBytes = 262144;        // 256 KiB
inline constexpr std::size_t kMaxXrefDictionaryBytesTotal = 8388608;  // 8 MiB

// Empty when the claims are within bounds or there is no cross-reference
// MuPDF could read; otherwise one sentence that names the section by its
// byte offset and says what it claims.
std::string pdf_cross_reference_problem(std::string_view bytes);

}  // namespace dtf
