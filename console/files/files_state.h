#pragma once
// Everything binary file access keeps for one run, in one place: the open
// file numbers, the name as the user typed it and how many bytes of a device
// are kept. Made fresh by constructing a Files, which makes it the one that
// OpenBinary, ReadByteAt, AtEnd and the closes act on (TheFiles());
// destroying it closes what is still open.

#include <array>
#include <cstddef>
#include <string>

#include "console/base/current_state.h"
#include "console/files/binary_file.h"
#include "console/files/kept_bytes.h"
#include "console/tty/saved_settings.h"

inline constexpr int kLastFileNumber = 255;

// What one file number holds.
struct FileSlot {
  bool InUse = false;
  OpenFileRecord Record;
  // A terminal opened as the file is in raw mode until it is closed.
  SavedSettings TerminalSettings;
  // A device's reads return at once; waiting is left to AwaitFileInput.
  bool ReadsWithoutWaiting = false;
  // A FIFO gives no byte before its first writer came: that is no end yet.
  bool IsFifo = false;
  // The terminal the grid is drawn on, whose answers to the start-up
  // queries are read apart from the keys: they are not the file's bytes.
  bool SharesTheTerminalsAnswers = false;
  // What a device has delivered, read again when an earlier position is
  // asked for; a stored file keeps nothing.
  KeptBytes Kept{kKeptBytesCapacity};
};

struct FilesState {
  // keptBytesCapacity: 1 or more; what each device opened keeps of its bytes.
  explicit FilesState(std::size_t keptBytesCapacity = kKeptBytesCapacity) : KeptBytesCapacity(keptBytesCapacity) {}
  ~FilesState();
  FilesState(const FilesState&) = delete;
  FilesState& operator=(const FilesState&) = delete;

  std::array<FileSlot, kLastFileNumber + 1> Slots;
  // The name as the user typed it, before its letters were upper-cased
  // (KeepNameAsTyped): OpenBinary matches the same name in this spelling too.
  std::string NameAsTyped;
  std::size_t KeptBytesCapacity;
};

using Files = CurrentState<FilesState>;

// The file table of the run under way: the one made last and still alive.
FilesState& TheFiles();
