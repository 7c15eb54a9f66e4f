#pragma once

#include <google/protobuf/message.h>

#include <memory>
#include <vector>

namespace wendrake::test {

// Gives every field of the message (nested ones too) a value other than its
// default; lists get two elements and maps two entries. `salt` varies the values.
void fillAllFields(google::protobuf::Message &message, int salt = 0);

// One filled instance of every message type of the core protocol's files.
std::vector<std::unique_ptr<google::protobuf::Message>> filledProtocolMessages();

} // namespace wendrake::test
