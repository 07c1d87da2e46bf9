// nuvra/connections/remote_server.cpp
#include "nuvra/connections/remote_server.h"

#include <cerrno>

#include "nuvra/connections/client_context.h"
#include "nuvra/connections/client_ui.h"
#include "nuvra/connections/reply_scan.h"
#include "nuvra/connections/server_list.h"
#include "nuvra/res/string_table.h"
#include "platform/format.h"

namespace {

using connections::ClientUi;

// Runs the client's side of a legacy session over TCP: it connects with a version check, exchanges
// one command at a time, keeps an idle link alive and gives up a broken one. Connect opens the
// socket, sends "INFO" and reads the keep-alive interval and the versions from the reply. Transact
// stops the keep-alive timer, sends, waits on m_socket, turns the outcome into a reply text and
// starts the timer again. m_bBusy, m_bLinkDead and stopRequested_ carry state between Transact and
// Stop, which the interrupt dialog can call in the middle of a wait.
constexpr unsigned kHelpCannotConnect = 57358;
constexpr unsigned kHelpSocketError = 57362;
constexpr unsigned kHelpVersion = 57372;

// What "INFO" says of the client's socket layer (the server ignores it).
constexpr char kSocketDescription[] = "POSIX sockets";

struct CodeName {
  int code;
  const char* name;
};

// Every code that kSystemCodes yields has a name here, so FailureName never shows a bare number.
// 10067 and 10101 are named too, though no system error maps to them.
constexpr CodeName kWinsockNames[] = {
    {10004, "INTR"},          {10009, "BADF"},           {10013, "ACCES"},        {10014, "FAULT"},
    {10022, "INVAL"},         {10024, "MFILE"},          {10035, "WOULDBLOCK"},   {10036, "INPROGRESS"},
    {10037, "ALREADY"},       {10038, "NOTSOCK"},        {10039, "DESTADDRREQ"},  {10040, "MSGSIZE"},
    {10041, "PROTOTYPE"},     {10042, "NOPROTOOPT"},     {10043, "PROTONOSUPPORT"}, {10044, "SOCKTNOSUPPORT"},
    {10045, "OPNOTSUPP"},     {10046, "EPFNOSUPPORT"},   {10047, "EAFNOSUPPORT"}, {10048, "ADDRINUSE"},
    {10049, "ADDRNOTAVAIL"},  {10050, "NETDOWN"},        {10051, "NETUNREACH"},   {10052, "NETRESET"},
    {10053, "CONNABORTED"},   {10054, "CONNRESET"},      {10055, "NOBUFS"},       {10056, "ISCONN"},
    {10057, "NOTCONN"},       {10058, "SHUTDOWN"},       {10059, "TOOMANYREFS"},  {10060, "TIMEDOUT"},
    {10061, "CONNREFUSED"},   {10062, "LOOP"},           {10063, "NAMETOOLONG"},  {10064, "HOSTDOWN"},
    {10065, "HOSTUNREACH"},   {10066, "NOTEMPTY"},       {10067, "PROCLIM"},      {10068, "USERS"},
    {10069, "DQUOT"},         {10070, "STALE"},          {10071, "REMOTE"},       {10101, "DISCON"},
};

struct CodePair {
  int system;
  int winsock;
};

// Keyed by the errno macros because their values differ between systems, while the codes on the
// right are fixed.
constexpr CodePair kSystemCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},          {EFAULT, 10014},
    {EINVAL, 10022},       {EMFILE, 10024},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10036},
    {EALREADY, 10037},     {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENETUNREACH, 10051},     {ENETRESET, 10052},
    {ECONNABORTED, 10053}, {ECONNRESET, 10054},   {ENOBUFS, 10055},         {EISCONN, 10056},
    {ENOTCONN, 10057},     {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},        {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},    {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},       {EREMOTE, 10071},
};

// The name of a failure for messages: the socket error's name when it has
// one, else the system's text.
std::string FailureName(int systemError, const std::string& text) {
  const int code = WinsockCode(systemError);
  // ECONNREFUSED becomes 10061 and then "CONNREFUSED". An error of 0, as for a host name that
  // could not be resolved, has no code and leaves the text to explain.
  return code != 0 ? GetWinsockErrorName(code) : text;
}

}  // namespace

bool InitSockets() { return true; }

std::string GetWinsockErrorName(int code) {
  for (const CodeName& c : kWinsockNames)
    if (c.code == code) return c.name;
  return platform::decimal(code);
}

int WinsockCode(int systemError) {
  if (systemError == 0) return 0;
  for (const CodePair& c : kSystemCodes)
    if (c.system == systemError) return c.winsock;
  // An unlisted error gives 0 just as "no error" does; FailureName takes that as the sign to use
  // the system's text.
  return 0;
}

CRemoteServer::CRemoteServer(ClientUi& ui) : CServer(ui), m_socket(ui, kReceiveChunk, kMaxReply) {}

CRemoteServer::~CRemoteServer() {
  if (m_bConnected) Command("LOGOUT", false, false);
  m_socket.Close();
  // Must come after the "LOGOUT": an exchange ends by starting the timer again, and the timer's
  // callback holds this object's pointer, so one left running would call into a destroyed server.
  StopKeepAlive();
}

bool CRemoteServer::Connect(CServerEntry* entry, bool logging) {
  // The old state is dropped before the null check, so even a call without an entry leaves the
  // server unconnected and no timer running.
  m_bConnected = false;
  StopKeepAlive();
  m_nKeepAliveSeconds = 0;
  m_bInterruptDialog = false;
  m_bLinkDead = false;
  m_bBusy = false;
  if (entry == nullptr) return false;

  int error = 0;
  platform::Status connected = m_socket.Connect(entry->address, entry->port, error);
  if (!connected) {
    Ui().MessageBox(platform::format8("Cannot connect to server (%s)", FailureName(error, connected.message())),
                    ClientUi::Buttons::kOk, kHelpCannotConnect);
    return false;
  }

  // m_nKeepAliveSeconds is still 0 here, so this exchange starts no timer; a later command's end
  // starts the first one. With m_bConnected false, a socket failure gives its message but does not
  // ask the main window to close.
  const std::string reply = Command(std::string("INFO 850 ") + kSocketDescription, true, false);
  m_nMinClientVersion = 0;
  connections::ReplyScan<char> scan(reply);
  int numbers = 0, skipped = 0;
  // Reads up to four numbers and counts them. "OK 60 1 950 900" sets the keep-alive to 60 seconds,
  // skips the 1, and takes 950 as the server's version and 900 as the lowest client version.
  if (scan.Literal("OK ") && scan.Int(m_nKeepAliveSeconds)) {
    ++numbers;
    if (scan.Literal(" ") && scan.Int(skipped)) {
      ++numbers;
      if (scan.Literal(" ") && scan.Int(m_nServerVersion)) {
        ++numbers;
        if (scan.Literal(" ") && scan.Int(m_nMinClientVersion)) ++numbers;
      }
    }
  }
  if (numbers < 3) {
    Ui().MessageBox(nuvra_res::LoadResString(nuvra_res::kIdsNoTarvServer), ClientUi::Buttons::kOk, 0);
    return false;
  }
  // A reply with three numbers names no lowest client version. 927 is below kClientVersion, so
  // such a server passes the next check.
  if (numbers == 3) m_nMinClientVersion = 927;
  if (m_nMinClientVersion > kClientVersion) {
    Ui().MessageBox(platform::format8("This server requires client version %.3f or above", m_nMinClientVersion / 1000.0),
                    ClientUi::Buttons::kOk, kHelpVersion);
    return false;
  }
  if (m_nServerVersion < kMinServerVersion) {
    Ui().MessageBox("This client requires server version 0.950or above", ClientUi::Buttons::kOk, kHelpVersion);
    return false;
  }
  // From here on a lost link also closes the main window, and the destructor sends "LOGOUT". Both
  // hold even if the base part below returns false.
  m_bConnected = true;
  m_strUserDir = entry->userDir;
  ParseInfoReply(reply);
  return CServer::Connect(entry, logging);
}

// Without wait, the result of the send is not looked at and the reply is empty. With wait, every
// failure ends as "NO EXIT", so callers see one answer for a lost link whatever the cause.
std::u16string CRemoteServer::Transact(const std::u16string& command, bool wait, bool urgent) {
  if (m_bLinkDead) return u"NO EXIT";
  // One exchange at a time: a second request on the stream while a reply
  // is awaited would take that reply as its own.
  if (m_bBusy) return u"NO BUSY";
  const std::string bytes = connections::Narrow(command);
  // The extra one is the NUL that Send appends: 9999 bytes still go out, 10000 are refused. The
  // refusal comes before the timer and the busy flag are touched, so nothing needs restoring.
  if (bytes.size() + 1 > kMaxCommand) {
    // Never sent: the server's reply to a cut or empty command would be
    // taken for this command's.
    Ui().MessageBox("Protocol buffer overflow", ClientUi::Buttons::kOk, 0);
    return u"NO COMMAND";
  }
  // Stopped for the whole exchange, so "TIMER" cannot fall due while a reply is awaited, and the
  // interval counts from the end of the last exchange.
  StopKeepAlive();
  Ui().SetBusy(true);
  m_bBusy = true;

  std::u16string reply;
  int error = 0;
  platform::Status sent = m_socket.Send(bytes, urgent, error);
  if (wait) {
    connections::ReplyChannel::Result r;
    if (sent) {
      r = m_socket.Receive([this] {
        // The first Esc asks the server to stop this command; from then on
        // only the dialog's stop button can end the wait.
        g_bInterruptible.store(false);
        m_bInterruptDialog = true;
        Ui().ShowInterruptDialog([this] { Stop(); });
        Ui().EndWaitCursor();
        // Interrupt sends the bytes as they are, unlike Send, so the NUL is added here.
        m_socket.Interrupt(std::string("INT") + '\0');
      });
    } else {
      // A failed send is put into the form of a failed receive, so the switch below handles both
      // in one place.
      r.kind = connections::ReplyChannel::Result::Kind::kError;
      r.error = error;
      r.errorText = sent.message();
    }
    m_bBusy = false;
    g_bInterruptible.store(false);
    lastReceives_ = r.receives;
    m_bPeerClosed = r.kind == connections::ReplyChannel::Result::Kind::kClosed;
    using Kind = connections::ReplyChannel::Result::Kind;
    switch (r.kind) {
      case Kind::kReply:
        reply = connections::Widen(r.reply);
        break;
      case Kind::kStopped:
        reply = u"NO EXIT";
        break;
      case Kind::kClosed:
        Ui().MessageBox(nuvra_res::LoadResString(nuvra_res::kIdsServerClosed), ClientUi::Buttons::kOk, 0);
        reply = u"NO EXIT";
        if (m_bConnected) GiveUp();
        break;
      case Kind::kTooLong:
        Ui().MessageBox(platform::format8("Reply from server longer than %u bytes", kMaxReply), ClientUi::Buttons::kOk,
                        kHelpSocketError);
        reply = u"NO EXIT";
        // The rest of that reply would be read as the next one's: the link
        // cannot be used any more, connected or not.
        m_bLinkDead = true;
        if (m_bConnected) Ui().PostCloseMainWindow();
        break;
      case Kind::kError:
        Ui().MessageBox("Unexpected socket error " + FailureName(r.error, r.errorText), ClientUi::Buttons::kOk,
                        kHelpSocketError);
        reply = u"NO EXIT";
        if (m_bConnected) GiveUp();
        break;
      case Kind::kTimedOut:
        Ui().MessageBox(r.errorText, ClientUi::Buttons::kOk, kHelpSocketError);
        reply = u"NO EXIT";
        // A reply that came after all would be taken for the next command's.
        m_bLinkDead = true;
        if (m_bConnected) Ui().PostCloseMainWindow();
        break;
    }
    if (m_bInterruptDialog) {
      m_bInterruptDialog = false;
      // Gives back the wait cursor that the Esc callback ended when it showed the dialog.
      Ui().BeginWaitCursor();
      Ui().CloseInterruptDialog();
    }
    // Tested apart from kStopped because the worker may have finished with a reply just before
    // Stop was called; the user's decision still wins over that reply.
    if (stopRequested_) {
      // The user gave the connection up while this command waited.
      stopRequested_ = false;
      reply = u"NO EXIT";
      Ui().PostCloseMainWindow();
    }
    // Receive has joined its worker by now, so the socket can be closed from this thread.
    if (m_bLinkDead) m_socket.Close();
  } else {
    m_bBusy = false;
  }
  Ui().SetBusy(false);
  StartKeepAlive();
  return reply;
}

void CRemoteServer::GiveUp() {
  m_bLinkDead = true;
  Ui().PostCloseMainWindow();
}

// The link is marked dead first, so every later Transact answers "NO EXIT" whichever branch runs.
void CRemoteServer::Stop() {
  m_bLinkDead = true;
  if (m_bBusy) {
    stopRequested_ = true;
    // The worker may be using the socket, so it is only told to stop; Transact closes the socket
    // once the wait has ended.
    m_socket.Stop();
  } else {
    m_socket.Close();
  }
}

void CRemoteServer::OnIdleTimer() { Command("TIMER", true, false); }

void CRemoteServer::StartKeepAlive() {
  // Keeps Transact from starting a timer again on a link that died during the exchange it is
  // finishing.
  if (m_nKeepAliveSeconds <= 0 || m_bLinkDead) return;
  m_nKeepAliveTimer = Ui().StartTimer(static_cast<unsigned>(m_nKeepAliveSeconds) * 1000u, [this] { OnIdleTimer(); });
  // 0 is also the value for no timer running, so after this failure StopKeepAlive has nothing to
  // stop.
  if (m_nKeepAliveTimer == 0) Ui().MessageBox("Internal timer error", ClientUi::Buttons::kOk, 0);
}

void CRemoteServer::StopKeepAlive() {
  if (m_nKeepAliveTimer != 0) Ui().StopTimer(m_nKeepAliveTimer);
  m_nKeepAliveTimer = 0;
}
