// Any sequence of screen operations keeps the model's invariants, and an
// operation that is refused changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/base/service_error.h"
#include "console/screen/text_screen.h"
#include "fuzz_input.h"

namespace {

void CheckInvariants(const TextScreen& s) {
  bool ok = 1 <= s.Top && s.Top <= s.Bottom && s.Bottom <= TextScreen::Height &&
            ((s.Row >= s.Top && s.Row <= s.Bottom) || s.Row == TextScreen::Height) && s.Column >= 1 &&
            s.Column <= TextScreen::Width + 1;
  int row = s.CursorRow();
  ok = ok && row >= 1 && row <= TextScreen::Height;
  if (!ok) std::abort();
}

bool SameState(const TextScreen& a, const TextScreen& b) {
  return a.Cells == b.Cells && a.Row == b.Row && a.Column == b.Column && a.Top == b.Top && a.Bottom == b.Bottom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in{data, size};
  TextScreen screen;
  while (in.size > 0) {
    TextScreen before = screen;
    try {
      switch (in.Next() % 7) {
        case 0: screen.ClearScreen(); break;
        case 1: {
          // Read in its own statement because C++ leaves the order of argument evaluation open,
          // and a saved input must replay alike.
          int top = in.Coordinate();
          screen.SetPrintArea(top, in.Coordinate());
          break;
        }
        case 2: {
          std::uint8_t which = in.Next();
          std::optional<int> row, column;
          if (which & 1) row = in.Coordinate();
          // Tripling spreads the usual -2 to 27 over -6 to 81.
          if (which & 2) column = in.Coordinate() * 3;
          screen.Locate(row, column);
          break;
        }
        case 3:
        case 4: {
          std::size_t length = in.Next() % 200;
          std::string text;
          while (length-- > 0 && in.size > 0) text.push_back(static_cast<char>(in.Next()));
          screen.PrintText(text, in.Next() & 1);
          break;
        }
        case 5: {
          // The cast makes the value signed; times 100000 it can reach -3276800000, beyond 32
          // bits, hence the 64-bit type.
          std::int64_t value = static_cast<std::int16_t>(in.Next() << 8 | in.Next());
          screen.PrintInteger(value * (in.Next() % 3 == 0 ? 100000 : 1));
          break;
        }
        case 6: {
          int count = static_cast<std::int8_t>(in.Next());
          // A negative count has to throw: -1 converts to the largest size_t, which no returned
          // string can match.
          if (RepeatChar(count, in.Next()).size() != static_cast<std::size_t>(count)) std::abort();
          break;
        }
      }
    } catch (const ServiceError& e) {
      // Error 5 is the one accepted refusal, and a half-done change aborts too.
      if (e.Number != 5 || !SameState(before, screen)) std::abort();
    }
    // Reached after refusals as well as successes.
    CheckInvariants(screen);
  }
  return 0;
}
