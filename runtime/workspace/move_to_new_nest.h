#pragma once

// Grouping loose file rows into a nest made for them (an archive or folder
// imported into a new nest, the pages of a multi-page PDF): the nest takes
// the caller's title or the next free gang-sheet title of the day, the rows
// become its files in the order asked, and the new nest is selected.

#include <string>
#include <vector>

namespace dtf::gui::runtime {

class ProductQtRuntimeService;

// The moved rows' new ids, in the order of `ids`; empty when nothing moved
// (no loose file among the ids, or no gang-sheet title could be reserved,
// which the operator is told). Only "file" rows move; an id given twice
// moves once, at its first position.
std::vector<std::string> move_file_rows_to_new_nest(ProductQtRuntimeService& service,
                                                    const std::vector<std::string>& ids, const std::string& title,
                                                    bool expanded, bool refresh_preview);

}  // namespace dtf::gui::runtime
