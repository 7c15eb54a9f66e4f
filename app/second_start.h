#pragma once

namespace wendrake {

class MethodChannels;

// Serves what the launcher hands over from a later start of the program: its links go on the
// link stream and the window comes forward. The call is answered once the links are queued.
void receiveSecondStarts(MethodChannels &channels);

} // namespace wendrake
