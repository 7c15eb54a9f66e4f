/*
 * Builds protobuf messages in which every field holds a non-default value, for wire round-trip
 * tests. fillAllFields walks a message's descriptor and calls setValue per field, twice for
 * repeated ones. setValue recurses back into fillAllFields for message-typed fields, so nested
 * messages and map entries are filled with a derived salt. filledProtocolMessages makes one
 * instance of each top-level message type in the protocol's generated files and fills it with salt
 * 0.
 */
#include "proto_fill.h"

#include "quorvelcore/proto/adminbgservice.pb.h"
#include "quorvelcore/proto/config.pb.h"
#include "quorvelcore/proto/hello.pb.h"
#include "quorvelcore/proto/qcommon.pb.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <google/protobuf/descriptor.h>

#include <string>

namespace wendrake::test {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;

namespace {

// Writes one value by reflection, adding to a repeated field or setting a singular one. n mixes
// the field number with the salt, so fields and calls get distinct values; e.g. an int32 field 3
// with salt 1 gives n = 103 and the value -310.
void setValue(Message &m, const FieldDescriptor *f, int salt)
{
    const auto *r = m.GetReflection();
    const bool rep = f->is_repeated();
    const int n = f->number() + 100 * salt;
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
        // Negative signed values and unsigned values with high bits set keep every number away
        // from its default and use the longest varint encodings.
        rep ? r->AddInt32(&m, f, -(n * 3 + 1)) : r->SetInt32(&m, f, -(n * 3 + 1));
        break;
    case FieldDescriptor::CPPTYPE_UINT32:
        rep ? r->AddUInt32(&m, f, 4000000000u - n) : r->SetUInt32(&m, f, 4000000000u - n);
        break;
    case FieldDescriptor::CPPTYPE_INT64:
        rep ? r->AddInt64(&m, f, -(std::int64_t{1} << 40) - n) : r->SetInt64(&m, f, -(std::int64_t{1} << 40) - n);
        break;
    case FieldDescriptor::CPPTYPE_UINT64:
        rep ? r->AddUInt64(&m, f, (std::uint64_t{1} << 63) + n) : r->SetUInt64(&m, f, (std::uint64_t{1} << 63) + n);
        break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
        rep ? r->AddDouble(&m, f, n + 0.25) : r->SetDouble(&m, f, n + 0.25);
        break;
    case FieldDescriptor::CPPTYPE_FLOAT:
        rep ? r->AddFloat(&m, f, n + 0.5f) : r->SetFloat(&m, f, n + 0.5f);
        break;
    case FieldDescriptor::CPPTYPE_BOOL:
        rep ? r->AddBool(&m, f, true) : r->SetBool(&m, f, true);
        break;
    case FieldDescriptor::CPPTYPE_ENUM: {
        const auto *type = f->enum_type();
        // Takes the last enumerator for even salts and the one before it for odd salts when there
        // are more than two, so a repeated field filled with salt and salt + 1 holds two different
        // values, and index 0 is avoided whenever there are at least two.
        const int number = type->value(type->value_count() - 1 - (salt % 2) * (type->value_count() > 2))->number();
        rep ? r->AddEnumValue(&m, f, number) : r->SetEnumValue(&m, f, number);
        break;
    }
    case FieldDescriptor::CPPTYPE_STRING: {
        // Bytes fields get a NUL and a 0xff byte, which a string field could not hold as valid
        // UTF-8; string fields get non-ASCII text.
        std::string s = f->type() == FieldDescriptor::TYPE_BYTES ? std::string("\x00\xff", 2) + std::to_string(n)
                                                                 : "s" + std::to_string(n) + "\xc3\xbc"; // "ü"
        rep ? r->AddString(&m, f, s) : r->SetString(&m, f, s);
        break;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
        // For a map, AddMessage gives a new entry whose key and value are filled like fields; the
        // two calls use salts 100 apart, so the two keys differ.
        fillAllFields(rep ? *r->AddMessage(&m, f) : *r->MutableMessage(&m, f), n);
        break;
    }
}

} // namespace

void fillAllFields(Message &message, int salt)
{
    const auto *descriptor = message.GetDescriptor();
    for (int i = 0; i < descriptor->field_count(); ++i) {
        const FieldDescriptor *f = descriptor->field(i);
        setValue(message, f, salt);
        if (f->is_repeated())
            setValue(message, f, salt + 1);
    }
}

std::vector<std::unique_ptr<Message>> filledProtocolMessages()
{
    const google::protobuf::FileDescriptor *files[] = {
        qcommon::Empty::descriptor()->file(), hello::HelloRequest::descriptor()->file(),
        adminbgservice::AdminBgResponse::descriptor()->file(), config::Rule::descriptor()->file(),
        qcore::StartRequest::descriptor()->file()};
    std::vector<std::unique_ptr<Message>> out;
    for (const auto *file : files) {
        for (int i = 0; i < file->message_type_count(); ++i) {
            const auto *prototype =
                google::protobuf::MessageFactory::generated_factory()->GetPrototype(file->message_type(i));
            std::unique_ptr<Message> m(prototype->New());
            fillAllFields(*m);
            out.push_back(std::move(m));
        }
    }
    return out;
}

} // namespace wendrake::test
