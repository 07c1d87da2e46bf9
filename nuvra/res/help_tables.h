// nuvra/res/help_tables.h
//
// The query client's help tables: which help page belongs to a dialog,
// menu or message id, and the numbers of the pop-up topics of the
// controls that have context help. Pages are files of the program's help
// folder ("html/<name>.html"); the pop-up texts are the topics of
// "nuvrapop.txt" in the same folder, numbered from 100 in table order.
// Pure tables; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace nuvra_res {

struct HelpPageRow {
  int id;
  const char* page;  // "" when the id has no page of its own
};

// The rows in order; an id may occur twice (the first row wins).
std::span<const HelpPageRow> HelpPageRows();

// The page file of an id, relative to the help folder: the first row with
// that id and a page, else the start page "html/start.html".
std::string HelpPageFor(int id);
inline constexpr const char* kStartPage = "html/start.html";

// The control help ids that have a pop-up text, in topic order.
std::span<const std::uint32_t> PopupIds();
// 100 + the position of id in PopupIds(); 0 when it has no topic.
int PopupTopic(std::uint32_t controlHelpId);

}  // namespace nuvra_res
