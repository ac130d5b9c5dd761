#pragma once

#include <QString>

class QWidget;

namespace nv {

// A short message at the bottom of a window: green (colors::success) for success, red
// (colors::danger) for failure, amber (colors::warning) for a warning, slate
// (colors::neutral) for a neutral outcome; it disappears after 4 seconds.
enum class NoticeKind { Success, Failure, Neutral, Warning };

QWidget* showNotice(QWidget* host, const QString& text, NoticeKind kind, int durationMs = 4000);

// The notice widget itself, without placing or timing it (theme samples, tests).
QWidget* makeNotice(const QString& text, NoticeKind kind, QWidget* parent = nullptr);

} // namespace nv
