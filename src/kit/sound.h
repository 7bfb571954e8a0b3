// The PC speaker on Linux: the KIOCSOUND ioctl of a virtual console.
//
// On a Linux virtual console (/dev/tty1 ...) the ioctl plays a square wave at the given pitch
// until silenced. Everywhere else (an X terminal, ssh, tmux) there is no speaker to reach and
// tones are silent; the bell character still makes the terminal beep.
#pragma once

namespace stockhand {

class ConsoleSpeaker {
 public:
  // Probes `fd` (normally the terminal's descriptor) for a Linux virtual console.
  explicit ConsoleSpeaker(int fd);
  ~ConsoleSpeaker();  // silences a tone still sounding
  ConsoleSpeaker(const ConsoleSpeaker&) = delete;
  ConsoleSpeaker& operator=(const ConsoleSpeaker&) = delete;

  bool available() const { return available_; }
  // Starts a tone of `hz` (20..20000); 0 or out of range is silence. Nothing when not available.
  void Tone(int hz);

 private:
  int fd_;
  bool available_;
  bool sounding_ = false;
};

}  // namespace stockhand
