// nuvra/res/help_tables.cpp
#include "nuvra/res/help_tables.h"

namespace nuvra_res {

namespace {

// Finds the help page for a dialog, menu or message id, and the pop-up topic for a control, by
// searching two constant tables from the top. Page rows carry their own answer, and ids with an
// empty page or no row lead to the start page. Pop-up topics are not stored: the number comes from
// the entry's position, so the order of that table is part of its data. The span functions expose
// the same tables for callers that need to walk them.
constexpr HelpPageRow kHelpPages[] = {
    {202, "q-anal"}, {118, "ed-bkdlg"}, {129, "q-colldlg"}, {233, "vi-cpfdlg"}, {141, "cqldlg"},
    {145, "dlg_csl"}, {146, "dlg_csl"}, {225, "vi-fmdlg"}, {119, "ed-goto"}, {147, "dlg_int"},
    {128, "wqdlg"}, {205, "texts_defpart"}, {234, "qfaildlg"}, {206, "texts_proppart"}, {106, "addkeydlg"},
    {125, "vi-pfdlg"}, {140, "qbdlg"}, {117, "patdlg"}, {149, "dlg_slist"}, {109, "xmldlg"},
    {120, "q-sort"}, {215, "q-stylbox"}, {214, "q-stylbox"}, {107, "q-stylbox"}, {213, "q-stylbox"},
    {212, "q-stylbox"}, {219, "q-stylbox"}, {216, "q-stylnew"}, {105, "pqdlg"}, {185, "vi-tbdlg"},
    {208, "texts_colcont"}, {217, "unidlg"}, {195, "xmlsetup"}, {6, "qbdlg"}, {5, "qbdlg"},
    {105, "brmnu"}, {104, "corpuswindow"}, {3, "qmnu"}, {106, "scmnu"}, {57358, "clie8i0k"},
    {57347, "clie4455"}, {57348, "clie9v38"}, {57366, "clie3gc9"}, {57368, "clie2elg"}, {57356, "clie3r04"},
    {57361, "clie18z0"}, {57359, "clie881e"}, {57360, "clie8x10"}, {57350, "clie26b7"}, {57364, "clie984l"},
    {57353, "clie3up1"}, {57357, "clie0mgj"}, {57354, "clie7g3c"}, {57355, "clie4y7i"}, {57363, "clie346l"},
    {57370, "clie68of"}, {57369, "clie68q3"}, {57371, "clie5nas"}, {57362, "clie70mq"}, {57367, "clie8pr9"},
    {57372, "msg_badver"}, {57373, "msg_nofile"}, {57374, "msg_bad_pattern"}, {57375, "msg_select"},
    // Ids without a page of their own.
    {100, ""}, {207, ""}, {248, ""}, {193, ""}, {127, ""}, {126, ""}, {198, ""}, {229, ""}, {131, ""},
    {165, ""}, {230, ""}, {113, ""}, {150, ""}, {158, ""}, {132, ""}, {121, ""}, {197, ""}, {163, ""},
    {232, ""}, {161, ""}, {251, ""}, {135, ""}, {157, ""}, {235, ""}, {139, ""},
};
// Adding or removing a row stops the build until this count is changed as well.
static_assert(std::size(kHelpPages) == 89);

// Packs the top bit, the dialog from bit 16 up and the control in the low 16 bits. Id(125, 1438)
// gives 0x807D059E. A control of 65536 or more would spill into the dialog's part.
constexpr std::uint32_t Id(int dialog, int control) {
  return 0x80000000u + static_cast<std::uint32_t>(dialog) * 65536u + static_cast<std::uint32_t>(control);
}

// Topic 100 + position; nuvrapop.txt holds the texts under the same numbers.
constexpr std::uint32_t kPopupIds[] = {
    0x8064059B, 0x807F057D, 0x807F0450, 0x807F057C,
    // The custom settings (125) and the XML set-up (195).
    Id(125, 1438), Id(125, 1164), Id(125, 1357), Id(125, 1395), Id(125, 1090), Id(125, 1138), Id(125, 1401),
    Id(125, 1042), Id(125, 1240), Id(125, 1545), Id(195, 1303), Id(195, 1131),
    // The corpus settings (233).
    Id(233, 1505), Id(233, 1506), Id(233, 1507), Id(233, 1224), Id(233, 1225), Id(233, 1550), Id(233, 1510),
    Id(233, 1511), Id(233, 1554),
    // Tool bars (185), system information (251), go to (119).
    Id(185, 1287), Id(185, 1278), Id(185, 1130), Id(185, 1276), Id(185, 1277), Id(185, 1285), Id(185, 1280),
    Id(251, 1043), Id(251, 1044), Id(251, 1045), Id(251, 1532), Id(251, 1533), Id(119, 1067),
    // Login (113), interrupt (147), start-up failure (145, 146), show-once message (158).
    Id(113, 1426), Id(113, 1427), Id(113, 1075), Id(147, 1425), Id(145, 1190), Id(146, 1193), Id(146, 1472),
    Id(158, 1213),
    // Server list (149), server properties (131), account (132), volume (157).
    Id(149, 1197), Id(149, 1416), Id(149, 1417), Id(149, 1418), Id(149, 1200), Id(149, 1473),
    Id(131, 1419), Id(131, 1134), Id(131, 1135), Id(131, 1181), Id(131, 1182), Id(131, 1210), Id(131, 1420),
    Id(131, 1318), Id(131, 1317), Id(132, 1153), Id(132, 1141), Id(132, 1142), Id(132, 1140), Id(132, 1207),
    Id(157, 1211), Id(157, 1212),
};

}  // namespace

// The span points at a table that lives as long as the program, so callers may keep it and nothing
// is copied.
std::span<const HelpPageRow> HelpPageRows() { return kHelpPages; }

std::string HelpPageFor(int id) {
  // The first row with the id and a page wins, so order matters where an id occurs twice: 105
  // gives html/pqdlg.html, because that row stands before the one for brmnu.
  for (const HelpPageRow& row : kHelpPages)
    if (row.id == id && row.page[0] != '\0') return std::string("html/") + row.page + ".html";
  // Reached both by ids that have no row and by those listed with an empty page, such as 100.
  return kStartPage;
}

// The index in this span plus 100 is the topic number that PopupTopic returns.
std::span<const std::uint32_t> PopupIds() { return kPopupIds; }

int PopupTopic(std::uint32_t controlHelpId) {
  // The first entry is topic 100, and Id(125, 1438), the fifth, is 104. Inserting an entry
  // anywhere but at the end shifts every topic after it, and the texts would then have to be
  // renumbered.
  for (std::size_t i = 0; i < std::size(kPopupIds); ++i)
    if (kPopupIds[i] == controlHelpId) return 100 + static_cast<int>(i);
  // Topics start at 100, so 0 can't be mistaken for one and means the control has no entry.
  return 0;
}

}  // namespace nuvra_res
