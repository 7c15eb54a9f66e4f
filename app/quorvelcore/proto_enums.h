#pragma once

#include <google/protobuf/generated_enum_reflection.h>
#include <google/protobuf/message.h>

#include <QString>

namespace wendrake {

// Proto3 enums are open: a number the tables lack arrives raw and is kept
// for re-encoding. Readers see it as the enum's value 0.
template <typename E> E knownOrZero(E value)
{
    const auto *descriptor = google::protobuf::GetEnumDescriptor<E>();
    return descriptor->FindValueByNumber(static_cast<int>(value)) ? value : static_cast<E>(0);
}

// The value's name, or its number when the enum has no name for it.
QString enumValueText(const google::protobuf::EnumDescriptor *descriptor, int number);
template <typename E> QString protoEnumName(E value)
{
    return enumValueText(google::protobuf::GetEnumDescriptor<E>(), static_cast<int>(value));
}

// Sets every enum field (nested, repeated and map values too) that holds an
// unknown number to value 0; for copies that leave the process by name.
void normalizeUnknownEnums(google::protobuf::Message &message);

} // namespace wendrake
