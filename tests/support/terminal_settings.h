#pragma once
// What the tests mean by a terminal's settings being given back, and by a
// terminal being raw.

#include <termios.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <gtest/gtest.h>

// The settings of the terminal fd is open on now.
inline termios SettingsOf(int fd) {
  termios now{};
  tcgetattr(fd, &now);
  return now;
}

// Every flag, every control character and both speeds as they were.
inline ::testing::AssertionResult SameSettings(const termios& now, const termios& before) {
  if (now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_cflag == before.c_cflag &&
      now.c_lflag == before.c_lflag && std::equal(std::begin(now.c_cc), std::end(now.c_cc), std::begin(before.c_cc)) &&
      cfgetispeed(&now) == cfgetispeed(&before) && cfgetospeed(&now) == cfgetospeed(&before))
    return ::testing::AssertionSuccess();
  char text[200];
  std::snprintf(text, sizeof text,
                "iflag %o/%o oflag %o/%o cflag %o/%o lflag %o/%o (now/before), or the control characters or speeds",
                now.c_iflag, before.c_iflag, now.c_oflag, before.c_oflag, now.c_cflag, before.c_cflag, now.c_lflag,
                before.c_lflag);
  return ::testing::AssertionFailure() << text;
}

// Keys as bytes (no echo, line editing, signal or flow-control characters,
// no CR/NL translation), a byte at a time, and output processing off as
// well: the renderer's line feeds and cursor moves must reach the terminal
// as written (no LF turned into CR LF).
inline bool IsRaw(const termios& t) {
  return !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) && !(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR)) &&
         !(t.c_oflag & OPOST) && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}
