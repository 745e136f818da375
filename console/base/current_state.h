#pragma once
// The state one layer keeps for a run, in one struct, made fresh by
// constructing its owner: while the owner lives, its state is the layer's
// current one, which the layer's procedures reach through one accessor
// (TheConsole(), TheFiles(), ...). Made within another's life, it is current
// until it goes, and the one before is current again. One thread.

#include <utility>

template <class State>
class CurrentState {
 public:
  template <class... Args>
  explicit CurrentState(Args&&... args) : state_(std::forward<Args>(args)...), previous_(Slot()) {
    Slot() = &state_;
  }
  ~CurrentState() {
    if (Slot() == &state_) Slot() = previous_;
  }
  CurrentState(const CurrentState&) = delete;
  CurrentState& operator=(const CurrentState&) = delete;

  State& operator*() { return state_; }
  State* operator->() { return &state_; }

  // The state of the owner made last and still alive; nullptr when there is
  // none.
  static State* Current() { return Slot(); }

 private:
  // The one pointer to the layer's live state, reached from the accessor
  // only; the state itself is the owner's.
  static State*& Slot() {
    static State* current = nullptr;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
    return current;
  }

  // Held in place, so that making the state allocates nothing of its own.
  State state_;
  State* previous_;
};
