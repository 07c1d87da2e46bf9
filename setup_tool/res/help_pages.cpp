// setup_tool/res/help_pages.cpp
//
// Writes the set-up tool's help pages into the folder given as the one
// argument: start.htm and one page per dialog of the dialog table, each
// with the dialog's purpose and the labels and help texts of its
// controls. Run by the build. Exit code 0, or 1 when a page cannot be
// written.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/text.h"
#include "setup_tool/res/dialog_texts.h"

namespace {

std::string Html(std::u16string_view text) {
  std::string out;
  for (char c : platform::utf16ToUtf8(text)) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head>\n<body>\n<h1>" + title + "</h1>\n" + body + "</body></html>\n";
}

bool Write(const std::string& dir, std::u16string_view page, const std::string& html) {
  std::ofstream out(dir + "/" + platform::utf16ToUtf8(page), std::ios::binary);
  out << html;
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kettrel_help_pages FOLDER\n");
    return 1;
  }
  const std::string dir = argv[1];
  std::string contents = "<p>" + Html(kettrel_res::kStartPagePurpose) + "</p>\n<h2>Dialogs</h2>\n<ul>\n";
  for (const kettrel_res::DialogText& d : kettrel_res::Dialogs()) {
    contents += "<li><a href=\"" + Html(d.page) + "\">" + Html(d.caption) + "</a></li>\n";
    std::string body = "<p>" + Html(d.purpose) + "</p>\n";
    bool any = false;
    std::string rows;
    for (const kettrel_res::ControlText& c : d.controls) {
      if (c.label.empty() && c.help.empty()) continue;
      any = true;
      rows += "<tr><td><b>" + Html(c.label) + "</b></td><td>" + Html(c.help) + "</td></tr>\n";
    }
    if (any) body += "<h2>Controls</h2>\n<table cellpadding=\"4\">\n" + rows + "</table>\n";
    body += "<p>OK keeps the settings and closes the dialog, Cancel closes it without a change. F1 over a control "
            "explains it.</p>\n<p><a href=\"start.htm\">Contents</a></p>\n";
    if (!Write(dir, d.page, Page(Html(d.caption), body))) return 1;
  }
  contents += "</ul>\n";
  return Write(dir, u"start.htm", Page(Html(kettrel_res::kStartPageTitle), contents)) ? 0 : 1;
}
