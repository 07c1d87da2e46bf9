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
    NotInThisBuild,  // 5 PURGE
    Solve,           // 6 SOLVE
    NotInThisBuild,  // 7 SUBCORPUS
    NotInThisBuild,  // 8 WORDLIST
    SqTable,         // 9 SQTABLE
    NotInThisBuild,  // 10 FILTER
    NotInThisBuild,  // 11 SORTFILTER
    NotInThisBuild,  // 12 SORT
    Get,             // 13 GET
    NotInThisBuild,  // 14 CUT
    NotInThisBuild,  // 15 CHAR
    NotInThisBuild,  // 16 GETPOS
    NoReply,         // 17 GETDTD
    MaxLength,       // 18 MAXLENGTH
    GetSc,           // 19 GETSC
    NotInThisBuild,  // 20 GETHEAD
    NotInThisBuild,  // 21 LOOKUP
    NotInThisBuild,  // 22 DMATCH
    QName,           // 23 QNAME
    Open,            // 24 OPEN
    NotInThisBuild,  // 25 CSCORE
    Loc,             // 26 LOC
    NotInThisBuild,  // 27 GETHEAD2
    NotInThisBuild,  // 28 GETCHEAD
    Get1Sol,         // 29 GET1SOL
    Info,            // 30 MOTD
    Info,            // 31 PWD
    Info,            // 32 INFO
    NotInThisBuild,  // 33 RLOOKUP
    NotInThisBuild,  // 34 RGET
    Bib,             // 35 BIB
    BibItem,         // 36 BIBITEM
    Trace,           // 37 TRACE
    Download,        // 38 DOWNLOAD
    Line,            // 39 LINE
    Thin,            // 40 THIN
    Web,             // 41 WEB
    NotInThisBuild,  // 42 SCDEF
    NotInThisBuild,  // 43 SCADD
    NotInThisBuild,  // 44 SCSET
    NotInThisBuild,  // 45 FTAB
    NotInThisBuild,  // 46 FENTRY
    NotInThisBuild,  // 47 FFREE
    NotInThisBuild,  // 48 SCSAVE
    NotInThisBuild,  // 49 SCLIST
    NotInThisBuild,  // 50 SCENUM
    NotInThisBuild,  // 51 CTAB
    NotInThisBuild,  // 52 CTABENTRY
    NotInThisBuild,  // 53 ACSCORE
    NotInThisBuild,  // 54 CTABTHIN
    NotInThisBuild,  // 55 CTABOPTIONS
    NotInThisBuild,  // 56 FORM
    LemmInfo,        // 57 LEMMINFO
    NotInThisBuild,  // 58 LEMMALL
    NotInThisBuild,  // 59 LEMMSEL
    GetSol,          // 60 GETSOL
    NotInThisBuild,  // 61 CTABFREE
    NotInThisBuild,  // 62 LEMMDESC
    NotInThisBuild,  // 63 LEMMTEST
    SolveX,          // 64 SOLVEX
    NotInThisBuild,  // 65 LOOKUPA
    NotInThisBuild,  // 66 ADICT
    NotInThisBuild,  // 67 SCCOUNT
    NotInThisBuild,  // 68 SCWORDS
    NoReply,         // 69 RFREE
    ScNames,         // 70 SCNAMES
    ScEnumNames,     // 71 SCENUMNAMES
    NotInThisBuild,  // 72 COUNTCONTENT
    NotInThisBuild,  // 73 SUBFORM
    GetPath,         // 74 GETPATH
    NotInThisBuild,  // 75 CTABX
    NotInThisBuild,  // 76 CTABTHINX
    NotInThisBuild,  // 77 AKSTAT
    NotInThisBuild,  // 78 AKFILTER
    NotInThisBuild,  // 79 AKCLEAR
};

}  // namespace vostel
