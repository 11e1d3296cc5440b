#pragma once
// The toast every screen reports short outcomes with: 1,500 ms, near the bottom by default.
#include <QString>

class QWidget;

class Msg
{
public:
    static void show(const QString &text, QWidget *view);
    // pos: a QuipGravity code (top, bottom or centre).
    static void show(const QString &text, int pos, QWidget *view);

    static constexpr int durationMs = 1500;
};
