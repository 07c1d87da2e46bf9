// nuvra/res/string_table.cpp
#include "nuvra/res/string_table.h"

namespace nuvra_res {

namespace {

struct Entry {
  unsigned id;
  const char* text;
};

constexpr Entry kStrings[] = {
    {kIdsNotCorpusFile, "%s nem érvényes nvcorpus fájl"},
    {24, "Bal"},
    {25, "Jobb"},
    {26, "Eleje"},
    {27, "Vége"},
    {kIdsNoBibliography, "Nincsen bibliográfiai adat hozzárendelve"},
    {kIdsCannotCreatePartition, "A felosztást tartalmazó fájl nem hozható létre"},
    {kIdsPartitionTextCount, "X13X"},
    {kIdsColumnValue, "Érték"},
    {kIdsColumnOccurrences, "Előfordulás"},
    {kIdsDefaultKeyboard, "Alapértelmezett billentyűzet"},
    {kIdsSelectedOccurrences, "%d előfordulást tartalmaz"},
    {kIdsColumnName, "név"},
    {kIdsColumnElement, "elem"},
    {kIdsColumnAttribute, "attribútum"},
    {kIdsResetColumnsQuestion,
     "Az alkalmazás következő futtatáskor visszaállítja az alapértelmezett beállításokat. OK?"},
    {kIdsWord, "Szó"},
    {kIdsNoColourBooks, "Nincsenek definiált kódtár."},
    {kIdsNoLemmatisation, "Nincs lemmatizáció, minden szó saját címszava"},
    {kIdsIdleMessage, "A Súgóhoz nyomja meg az F1 billentyűt"},
    {kIdsNoTarvServer, "A megadott címen TARV szerver nem található"},
    {kIdsNoSocket, "Nem tud TCP/IP socketet létrehozni"},
    {kIdsCorpusDoesNotOpen, "A szerver nem tudja megnyitni a korpuszt"},
    {kIdsServerClosed, "A szerver megszakította a kapcsolatot"},
    {kIdsAppTitle, "DULP"},
    {kIdsPasswordChanged, "A jelszó megváltozott"},
    {kIdsPasswordUnchanged, "A jelszó nem változott"},
    {kIdsReplaceBookmark, "Átírja a létező könyvjelzőt?"},
    {kIdsMustChooseServer, "Adjon meg egy szervert, vagy a kilépéshez nyomja meg a Mégse billentyűt "},
    {kIdsProtocolError, "Általános protokoll hiba"},
    {kIdsThinMessage, "A szerver %ld megoldást talált %d szövegben. Maximum %d találat tölthető le."},
    {kIdsKeyLevelFirst, "Első"},
    {kIdsKeyLevelSecond, "Második"},
    {kIdsKeyLevelThird, "Harmadik"},
    {kIdsNoHits, "Nincs találat"},
    {kIdsNoSpace, "Nincs elég hely a szerveren a találatoknak"},
    {kIdsSyntaxError, "Hibás a lekérdezés szintaxisa"},
    {kIdsUnknownServerError, "Ismeretlen szerver-hibakód"},
    {kIdsAborted, "A keresést a felhasználó megszakította"},
    {kIdsStreams, "A keresés több folyamot igényel, mint amennyi elérhető"},
    {kIdsNotThatManyHits, "Nincs olyan sok találat"},
    {kIdsNoBlankInPattern, "Szóköz nem engedélyezett a minta lekérdezésben"},
};

}  // namespace

const char* LoadResString(unsigned id) {
  for (const Entry& e : kStrings)
    if (e.id == id) return e.text;
  return "";
}

}  // namespace nuvra_res
