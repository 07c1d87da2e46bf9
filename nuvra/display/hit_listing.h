// nuvra/display/hit_listing.h
//
// The hit listing: every hit of a query window, in display order, as an
// XML file "listHits" through the client's XMLWriter:
//   <listHits>
//   <hdr date="29-Dec-2026 14:30:00" format="untagged|tagged">
//   <source>listing source</source>
//   <query><![CDATA[the query's description]]></query>
//   <note>the note</note>            (only when there is one)
//   </hdr>
//   <hit text="text name" n="unit">left<kw>hit</kw>right</hit>   (per hit)
//   </listHits>
// Names, units, the source and the note are escaped; the query's CDATA is
// split where it holds "]]>". The plain and style-sheet displays list
// their contexts as text (display markup stripped and decoded, then
// escaped); the colour and XML displays list them as formatted, the XML
// display's being the hit's XML as the server gave it. Used on one thread
// at a time.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/status.h"

namespace shell {
class XMLWriter;
}

namespace display {

struct HitListingHeader {
  std::string date;       // ListingDate's form
  int styleKind = 0;      // the view's: 0 plain, 1 colour, 2 XML, 3 style sheet
  std::string source;     // the corpus's listing source (UTF-8)
  std::u16string query;   // the query's description
  std::string note;       // the query's note (UTF-8); none written when empty
};

struct HitListingLines {
  int count = 0;
  // The formatted line of display line i (fetched and formatted when
  // needed).
  std::function<std::u16string(int line)> formattedLine;
  // The name of a text by its number (UTF-8).
  std::function<std::string(int text)> textName;
};

// "%d-%b-%Y %H:%M:%S" of the local time, the month in English whatever
// the locale.
std::string ListingDate(std::time_t when);

// Creates path through writer (its encoding the writer's) and writes the
// listing. A file that cannot be created gives an I/O error naming it and
// writes nothing; a failing write gives the writer's error.
platform::Status WriteHitListing(shell::XMLWriter& writer, const std::filesystem::path& path,
                                 const HitListingHeader& header, const HitListingLines& lines);

// The character data and attribute forms of text: "&", "<" and ">" as
// references; in an attribute the double quote too.
std::string EscapeXmlText(std::string_view text, bool attribute);
std::u16string EscapeXmlText(std::u16string_view text, bool attribute);

}  // namespace display
