// setup_tool/model/log_lines.h
//
// The texts of the set-up tool's log: one line per logged message, made
// of an optional time stamp, the category in parentheses and the message;
// and the log as the clipboard gets it. Thread-safe.
#pragma once

#include <QString>
#include <QStringList>
#include <QTime>

namespace kettrel {

// "HH:MM:SS: " for a time: the time stamp of a log line (the same on
// every machine, whatever the user's locale).
QString LogTimestamp(const QTime& time);
// timestamp (possibly empty), "(", category, ") " and message.
QString LogLineText(const QString& timestamp, const QString& category, const QString& message);
// Every line followed by CR LF; the empty text for no lines.
QString CopyLogText(const QStringList& lines);

}  // namespace kettrel
