// vostel/commands.h
//
// The operations of the legacy commands, one function per command, and
// the table that binds each command number to its operation
// (dispatch.cpp). An operation writes the session's reply, except those
// that the protocol makes answer nothing (the caller then receives its
// previous reply again). Commands whose operation this build lacks answer
// "NO COMMAND", as a name the server does not know.
#pragma once

#include <array>

#include "vostel/command_table.h"
#include "vostel/request_parser.h"

namespace vostel {

class Session;

using CommandOperation = void (*)(Session& session, const ParsedRequest& request);

// Indexed by command number; never null.
extern const std::array<CommandOperation, kLookedUpCommands> kCommandOperations;

namespace commands {

// Conversation and settings (commands_conversation.cpp).
void Logout(Session& s, const ParsedRequest& r);
void Info(Session& s, const ParsedRequest& r);
void Trace(Session& s, const ParsedRequest& r);
void MaxLength(Session& s, const ParsedRequest& r);
void Web(Session& s, const ParsedRequest& r);
void LemmInfo(Session& s, const ParsedRequest& r);
void ScNames(Session& s, const ParsedRequest& r);
void ScEnumNames(Session& s, const ParsedRequest& r);
// Writes no reply.
void NoReply(Session& s, const ParsedRequest& r);
// "NO COMMAND": the names that have no operation of their own.
void NoOperation(Session& s, const ParsedRequest& r);

// Solutions (commands_solutions.cpp).
void QName(Session& s, const ParsedRequest& r);
void Open(Session& s, const ParsedRequest& r);
void Remove(Session& s, const ParsedRequest& r);
void SqTable(Session& s, const ParsedRequest& r);
void Thin(Session& s, const ParsedRequest& r);
void Loc(Session& s, const ParsedRequest& r);
void Solve(Session& s, const ParsedRequest& r);
void SolveX(Session& s, const ParsedRequest& r);

// Texts (commands_texts.cpp).
void Get(Session& s, const ParsedRequest& r);
void GetSol(Session& s, const ParsedRequest& r);
void GetSc(Session& s, const ParsedRequest& r);
void GetPath(Session& s, const ParsedRequest& r);
void Get1Sol(Session& s, const ParsedRequest& r);
void Bib(Session& s, const ParsedRequest& r);
void BibItem(Session& s, const ParsedRequest& r);

// Patterns (commands_patterns.cpp).
void RLookup(Session& s, const ParsedRequest& r);
void RGet(Session& s, const ParsedRequest& r);

// Counts over solutions (commands_counts.cpp).
void CScore(Session& s, const ParsedRequest& r);
void ScCount(Session& s, const ParsedRequest& r);
void CountContent(Session& s, const ParsedRequest& r);

// Collocation tables (commands_collocation.cpp).
void Ctab(Session& s, const ParsedRequest& r);
void CtabX(Session& s, const ParsedRequest& r);
void AcScore(Session& s, const ParsedRequest& r);
void CtabThin(Session& s, const ParsedRequest& r);
void CtabThinX(Session& s, const ParsedRequest& r);
void CtabOptions(Session& s, const ParsedRequest& r);
void CtabEntry(Session& s, const ParsedRequest& r);
void CtabFree(Session& s, const ParsedRequest& r);

// Files (commands_files.cpp).
void Download(Session& s, const ParsedRequest& r);
void Line(Session& s, const ParsedRequest& r);

// Words, forms, lemma schemes, the frequency table and the additional
// keys (commands_words.cpp).
void Lookup(Session& s, const ParsedRequest& r);
void DMatch(Session& s, const ParsedRequest& r);
void Form(Session& s, const ParsedRequest& r);
void SubForm(Session& s, const ParsedRequest& r);
void GetPos(Session& s, const ParsedRequest& r);
void LemmAll(Session& s, const ParsedRequest& r);
void LemmSel(Session& s, const ParsedRequest& r);
void LemmDesc(Session& s, const ParsedRequest& r);
void FTab(Session& s, const ParsedRequest& r);
void FEntry(Session& s, const ParsedRequest& r);
void FFree(Session& s, const ParsedRequest& r);
void AkStat(Session& s, const ParsedRequest& r);
void AkFilter(Session& s, const ParsedRequest& r);
void AkClear(Session& s, const ParsedRequest& r);
void LookupA(Session& s, const ParsedRequest& r);
void ADict(Session& s, const ParsedRequest& r);

// Subcorpora (commands_subcorpora.cpp).
void Subcorpus(Session& s, const ParsedRequest& r);
void ScDef(Session& s, const ParsedRequest& r);
void ScAdd(Session& s, const ParsedRequest& r);
void ScSet(Session& s, const ParsedRequest& r);
void ScSave(Session& s, const ParsedRequest& r);
void ScList(Session& s, const ParsedRequest& r);
void ScEnum(Session& s, const ParsedRequest& r);
void ScWords(Session& s, const ParsedRequest& r);

}  // namespace commands
}  // namespace vostel
