// nuvra/res/string_table.h
//
// The query client's string table: the texts of its string resources by
// number, as the resources give them (Hungarian, UTF-8). Only the numbers
// that some built part of the client uses are present. Thread-safe.
#pragma once

namespace nuvra_res {

// The text of a string resource; the empty text for a number the table
// does not hold. The text lives for the whole process.
const char* LoadResString(unsigned id);

// The numbers used by name in the client.
enum StringId : unsigned {
  kIdsNotCorpusFile = 22,          // "%s nem érvényes nvcorpus fájl"
  kIdsAlignLeft = 24,              // the alignment box: "Bal", "Jobb", "Eleje", "Vége" (24-27)
  kIdsNoBibliography = 35,         // "Nincsen bibliográfiai adat hozzárendelve"
  kIdsCannotCreatePartition = 36,  // the partition file cannot be created
  kIdsPartitionTextCount = 37,     // a partition file of another text count
  kIdsColumnValue = 44,            // "Érték"
  kIdsColumnOccurrences = 45,      // "Előfordulás"
  kIdsDefaultKeyboard = 50,        // "Alapértelmezett billentyűzet"
  kIdsSelectedOccurrences = 53,    // "%d előfordulást tartalmaz"
  kIdsColumnName = 54,             // "név"
  kIdsColumnElement = 55,          // "elem"
  kIdsColumnAttribute = 56,        // "attribútum"
  kIdsResetColumnsQuestion = 57,  // the default columns come back at the next start: OK?
  kIdsWord = 58,                   // "Szó"
  kIdsNoColourBooks = 79,          // "Nincsenek definiált kódtár."
  kIdsNoLemmatisation = 80,        // "Nincs lemmatizáció, minden szó saját címszava"
  kIdsIdleMessage = 57345,         // the status line's idle prompt
  kIdsNoTarvServer = 57359,        // no legacy server at the given address
  kIdsNoSocket = 57360,            // a TCP/IP socket cannot be made
  kIdsCorpusDoesNotOpen = 57361,   // the server cannot open the corpus
  kIdsServerClosed = 57371,        // the server ended the connection
  kIdsAppTitle = 57344,            // "DULP", the application profile's name
  kIdsPasswordChanged = 57369,     // "A jelszó megváltozott"
  kIdsPasswordUnchanged = 57370,   // "A jelszó nem változott"
  kIdsMustChooseServer = 57375,    // choose a server or press Cancel
  kIdsReplaceBookmark = 57363,     // "Átírja a létező könyvjelzőt?"
  // Queries: the reply words of a refused query, the pattern and random
  // dialogs' refusals, the too-many-hits message.
  kIdsProtocolError = 23,          // "Általános protokoll hiba"
  kIdsThinMessage = 64,            // "A szerver %ld megoldást talált %d szövegben. ..."
  kIdsKeyLevelFirst = 65,          // the sort dialog's key levels: "Első", "Második", "Harmadik"
  kIdsKeyLevelSecond = 66,
  kIdsKeyLevelThird = 67,
  kIdsNoHits = 57350,              // "Nincs találat"
  kIdsNoSpace = 57353,             // "Nincs elég hely a szerveren a találatoknak"
  kIdsSyntaxError = 57354,         // "Hibás a lekérdezés szintaxisa"
  kIdsUnknownServerError = 57355,  // "Ismeretlen szerver-hibakód"
  kIdsAborted = 57356,             // "A keresést a felhasználó megszakította"
  kIdsStreams = 57357,             // "A keresés több folyamot igényel, mint amennyi elérhető"
  kIdsNotThatManyHits = 57367,     // "Nincs olyan sok találat"
  kIdsNoBlankInPattern = 57374,    // "Szóköz nem engedélyezett a minta lekérdezésben"
};

}  // namespace nuvra_res
