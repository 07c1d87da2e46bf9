// vostel/dispatch.cpp
//
// The command table's operations. The names WORDLIST, FILTER, SORTFILTER,
// SORT, CUT, CHAR, GETHEAD, GETHEAD2, GETCHEAD, PURGE and LEMMTEST have no
// operation of their own (once they ran the next command's operation on
// half-filled argument slots): they answer "NO COMMAND".
#include "vostel/commands.h"

namespace vostel {

using namespace commands;

const std::array<CommandOperation, kLookedUpCommands> kCommandOperations = {
    Logout,          // 0 LOGOUT
    NoReply,         // 1 LOG
    NoReply,         // 2 SAVE
    NoReply,         // 3 DIR
    Remove,          // 4 REMOVE
    NoOperation,  // 5 PURGE
    Solve,           // 6 SOLVE
    Subcorpus,       // 7 SUBCORPUS
    NoOperation,  // 8 WORDLIST
    SqTable,         // 9 SQTABLE
    NoOperation,  // 10 FILTER
    NoOperation,  // 11 SORTFILTER
    NoOperation,  // 12 SORT
    Get,             // 13 GET
    NoOperation,  // 14 CUT
    NoOperation,  // 15 CHAR
    GetPos,          // 16 GETPOS
    NoReply,         // 17 GETDTD
    MaxLength,       // 18 MAXLENGTH
    GetSc,           // 19 GETSC
    NoOperation,  // 20 GETHEAD
    Lookup,          // 21 LOOKUP
    DMatch,          // 22 DMATCH
    QName,           // 23 QNAME
    Open,            // 24 OPEN
    CScore,          // 25 CSCORE
    Loc,             // 26 LOC
    NoOperation,  // 27 GETHEAD2
    NoOperation,  // 28 GETCHEAD
    Get1Sol,         // 29 GET1SOL
    Info,            // 30 MOTD
    Info,            // 31 PWD
    Info,            // 32 INFO
    RLookup,         // 33 RLOOKUP
    RGet,            // 34 RGET
    Bib,             // 35 BIB
    BibItem,         // 36 BIBITEM
    Trace,           // 37 TRACE
    Download,        // 38 DOWNLOAD
    Line,            // 39 LINE
    Thin,            // 40 THIN
    Web,             // 41 WEB
    ScDef,           // 42 SCDEF
    ScAdd,           // 43 SCADD
    ScSet,           // 44 SCSET
    FTab,            // 45 FTAB
    FEntry,          // 46 FENTRY
    FFree,           // 47 FFREE
    ScSave,          // 48 SCSAVE
    ScList,          // 49 SCLIST
    ScEnum,          // 50 SCENUM
    Ctab,            // 51 CTAB
    CtabEntry,       // 52 CTABENTRY
    AcScore,         // 53 ACSCORE
    CtabThin,        // 54 CTABTHIN
    CtabOptions,     // 55 CTABOPTIONS
    Form,            // 56 FORM
    LemmInfo,        // 57 LEMMINFO
    LemmAll,         // 58 LEMMALL
    LemmSel,         // 59 LEMMSEL
    GetSol,          // 60 GETSOL
    CtabFree,        // 61 CTABFREE
    LemmDesc,        // 62 LEMMDESC
    NoOperation,  // 63 LEMMTEST
    SolveX,          // 64 SOLVEX
    LookupA,         // 65 LOOKUPA
    ADict,           // 66 ADICT
    ScCount,         // 67 SCCOUNT
    ScWords,         // 68 SCWORDS
    NoReply,         // 69 RFREE
    ScNames,         // 70 SCNAMES
    ScEnumNames,     // 71 SCENUMNAMES
    CountContent,    // 72 COUNTCONTENT
    SubForm,         // 73 SUBFORM
    GetPath,         // 74 GETPATH
    CtabX,           // 75 CTABX
    CtabThinX,       // 76 CTABTHINX
    AkStat,          // 77 AKSTAT
    AkFilter,        // 78 AKFILTER
    AkClear,         // 79 AKCLEAR
};

}  // namespace vostel
