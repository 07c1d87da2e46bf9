// vostel/command_table.h
//
// The legacy protocol's command table: 88 names with the type codes of
// their (up to six) arguments. Only the first 80 take part in look-up; the
// position of a name is its command number. The argument type codes say
// what a reader takes from the command line and how it is stored (see
// request_parser.h). Constant data; thread-safe.
#pragma once

#include <array>
#include <string_view>

namespace vostel {

// Argument type codes.
enum ArgType : int {
  argNone = 0,
  argWord20 = 1,  // also codes 2 and 6
  argWord80 = 3,
  argInt = 4,
  argLine2000 = 5,
  argNumbers = 7,
  argLine20 = 8,
  argLong = 10,
  argWLine2000 = 11,
  argWWord80 = 12,
};

inline constexpr int kArgSlots = 6;

struct CommandSpec {
  std::string_view name;
  std::array<int, kArgSlots> args;
};

// The command numbers: positions in the table.
enum Command : int {
  kLOGOUT = 0, kLOG, kSAVE, kDIR, kREMOVE, kPURGE, kSOLVE, kSUBCORPUS, kWORDLIST, kSQTABLE,
  kFILTER = 10, kSORTFILTER, kSORT, kGET, kCUT, kCHAR, kGETPOS, kGETDTD, kMAXLENGTH, kGETSC,
  kGETHEAD = 20, kLOOKUP, kDMATCH, kQNAME, kOPEN, kCSCORE, kLOC, kGETHEAD2, kGETCHEAD, kGET1SOL,
  kMOTD = 30, kPWD, kINFO, kRLOOKUP, kRGET, kBIB, kBIBITEM, kTRACE, kDOWNLOAD, kLINE,
  kTHIN = 40, kWEB, kSCDEF, kSCADD, kSCSET, kFTAB, kFENTRY, kFFREE, kSCSAVE, kSCLIST,
  kSCENUM = 50, kCTAB, kCTABENTRY, kACSCORE, kCTABTHIN, kCTABOPTIONS, kFORM, kLEMMINFO, kLEMMALL,
  kLEMMSEL,
  kGETSOL = 60, kCTABFREE, kLEMMDESC, kLEMMTEST, kSOLVEX, kLOOKUPA, kADICT, kSCCOUNT, kSCWORDS,
  kRFREE,
  kSCNAMES = 70, kSCENUMNAMES, kCOUNTCONTENT, kSUBFORM, kGETPATH, kCTABX, kCTABTHINX, kAKSTAT,
  kAKFILTER, kAKCLEAR,
};

inline constexpr int kLookedUpCommands = 80;
inline constexpr int kTableCommands = 88;

extern const std::array<CommandSpec, kTableCommands> kCommandTable;

// The number of the first of the 80 looked-up names equal to word; −1 for
// none.
int commandNumber(std::string_view word);

}  // namespace vostel
