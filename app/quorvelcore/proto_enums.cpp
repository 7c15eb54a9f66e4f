/*
 * Turns enum numbers into display text and rewrites enum fields whose numbers the enum does not
 * declare. enumValueText gives the declared name, or the decimal number when there is no name.
 * normalizeUnknownEnums walks a message through reflection and writes 0 over each undeclared
 * number. It descends into set singular submessages and into every element of repeated ones, map
 * entries included.
 */
#include "quorvelcore/proto_enums.h"

#include <google/protobuf/descriptor.h>

namespace wendrake {

using google::protobuf::FieldDescriptor;

QString enumValueText(const google::protobuf::EnumDescriptor *descriptor, int number)
{
    // A null descriptor takes the same path as an undeclared number, so the result is never empty:
    // an undeclared 7 gives "7".
    const auto *value = descriptor ? descriptor->FindValueByNumber(number) : nullptr;
    if (value && !value->name().empty())
        return QString::fromStdString(value->name());
    return QString::number(number);
}

void normalizeUnknownEnums(google::protobuf::Message &message)
{
    const auto *descriptor = message.GetDescriptor();
    const auto *reflection = message.GetReflection();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *field = descriptor->field(i);
        if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            const auto *type = field->enum_type();
            if (field->is_repeated()) {
                // Each list element is checked on its own, so in [1, 9, 2] only the undeclared 9
                // becomes 0 and the list keeps its length.
                for (int k = 0; k < reflection->FieldSize(message, field); ++k)
                    if (!type->FindValueByNumber(reflection->GetRepeatedEnumValue(message, field, k)))
                        reflection->SetRepeatedEnumValue(&message, field, k, 0);
            } else if (!type->FindValueByNumber(reflection->GetEnumValue(message, field))) {
                reflection->SetEnumValue(&message, field, 0);
            }
        } else if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            if (field->is_repeated()) {
                for (int k = 0; k < reflection->FieldSize(message, field); ++k)
                    normalizeUnknownEnums(*reflection->MutableRepeatedMessage(&message, field, k));
            } else if (reflection->HasField(message, field)) {
                normalizeUnknownEnums(*reflection->MutableMessage(&message, field));
            }
        }
    }
}

} // namespace wendrake
