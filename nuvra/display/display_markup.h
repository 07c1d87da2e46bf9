// nuvra/display/display_markup.h
//
// The display markup interpreter: a hit's display text (the markup that
// the style-sheet renderer and the solution filters write, or for the XML
// display the hit's XML as it is), with the hit already wrapped in "<hit>"
// and "</hit>", becomes paragraphs of plain text, each with its runs of
// one style. White space collapses as the style's mode says, "<p>" ends
// paragraphs in page mode, and the purpose decides which style differences
// split runs (pop-ups for the pointer, keys for word keys). Where a run's
// style names no face, the run is split where ICU's script runs of the
// paragraph change, Common and Inherited characters joining a neighbour,
// so that each piece gets the face of its script.
//
// The markup (attribute values in double quotes): p, suppress, ws mode=,
// font face= italic= bold=, col rgb= / scheme= key= / name=, popup text=,
// hot target=, the empty wb key=, hit; "&lt;", "&amp;" and "&dquo;".
// Unbalanced markup is taken as it comes: an end tag with nothing open
// changes nothing, tags left open end with the text.
// Free functions without state; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nuvra/display/run_style.h"

namespace display {

class StyleCorpus;

// One run of a paragraph: [start, start + length) of its text in one
// style. script is the ICU script (UScriptCode) of a run whose style names
// no face, -1 for a run with a face of its own.
struct DisplayRun {
  int start = 0;
  int length = 0;
  std::uint32_t colour = 0;
  std::uint16_t flags = 0;
  std::string face;
  std::u16string popup;
  std::u16string key;
  std::string target;
  std::uint8_t suppress = 0;
  std::uint8_t hit = 0;
  int script = -1;

  bool FaceLeftToBase() const { return face.empty(); }
  bool operator==(const DisplayRun&) const = default;
};

struct DisplayParagraph {
  std::u16string text;
  std::vector<DisplayRun> runs;  // in text order, none empty
};

// The paragraphs of a display text. markup: display markup (the plain,
// colour and style-sheet displays), else XML shown as written, in two
// runs (the hit's and the rest's) and ending with a line feed. page: "<p>"
// ends paragraphs (the last one is kept even when empty); otherwise the
// text is one paragraph. corpus gives colour books for "col scheme=" (null:
// colour 0).
std::vector<DisplayParagraph> InterpretDisplayText(std::u16string_view text, int purpose, bool markup, bool page,
                                                   const StyleCorpus* corpus = nullptr);

// Token results of NextDisplayToken.
enum DisplayToken : int { kTokenNone = 0, kTokenParagraphEnd = 1, kTokenText = 2 };
// Takes the next token from the front of text and keeps style in step
// with the tags read: a text (decoded), a paragraph end (page mode's
// "</p>"), or nothing (page mode's "<p>").
int NextDisplayToken(std::u16string_view& text, std::u16string& token, CSS& style, bool page,
                     const StyleCorpus* corpus = nullptr);

// "&lt;" gives "<", "&amp;" "&" and "&dquo;" a double quote; any other name
// between "&" and ";" gives nothing; an "&" without a ";" after it stays.
std::u16string DecodeDisplayEntities(std::u16string_view text);

// The eight colour names ("black", "red", "yellow", "green", "cyan",
// "blue", "magenta", "white", exact case) as 0x00BBGGRR.
bool ColourByName(std::string_view name, std::uint32_t& colour);

// The text a hit line is laid out from: the display text with its hit,
// [start, start + length), wrapped in "<hit>" and "</hit>"; a hit of
// length 0 shows as "|". start and length are clamped to the text.
std::u16string MarkHit(std::u16string_view display, int start, int length);

// ICU's script runs of text, in text order: characters of one script,
// Common and Inherited characters taking the script of the run they stand
// in (leading ones that of the first script after them), and a closing
// bracket that of its opening one.
struct ScriptRun {
  int start = 0;
  int limit = 0;
  int script = 0;
  bool operator==(const ScriptRun&) const = default;
};
std::vector<ScriptRun> ScriptRuns(std::u16string_view text);

}  // namespace display
