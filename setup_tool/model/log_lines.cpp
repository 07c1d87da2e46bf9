// setup_tool/model/log_lines.cpp
#include "setup_tool/model/log_lines.h"

namespace kettrel {

// Composes the texts of single log lines and joins finished lines for the clipboard.
QString LogTimestamp(const QTime& time) { return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": "); }

QString LogLineText(const QString& timestamp, const QString& category, const QString& message) {
  return timestamp + u'(' + category + QStringLiteral(") ") + message;
}

QString CopyLogText(const QStringList& lines) {
  qsizetype size = 0;
  // The 2 counts each line's CR LF: lines of 3 and 5 characters reserve 12.
  for (const QString& l : lines) size += l.size() + 2;
  QString text;
  text.reserve(size);
  for (const QString& l : lines) {
    text += l;
    text += QStringLiteral("\r\n");
  }
  return text;
}

}  // namespace kettrel
