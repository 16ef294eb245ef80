#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vexil {

// The wire model of the SOAP interface: every type the operations exchange
// has a descriptor (TWireType), and every value travels as a TSoapValue that
// is read and written by walking its descriptor. The data classes convert to
// and from values through the member descriptors of their class, so the
// client and the stand-in service share one description of the wire forms.

// A dateTime of the wire, in UTC.
using TXSDateTime = std::chrono::sys_time<std::chrono::milliseconds>;
// A base64Binary of the wire.
using TByteDynArray = std::vector<std::uint8_t>;

struct TSoapValue;

struct TSoapArray {
  std::vector<TSoapValue> items;
  bool operator==(const TSoapArray&) const;
};

// Members by their position in the type's member list; a nil member is one
// that was not assigned (or not present in a reply).
struct TSoapObject {
  std::vector<TSoapValue> members;
  bool operator==(const TSoapObject&) const;
};

struct TSoapValue {
  // An enumeration travels as its name (a string).
  using TData = std::variant<std::monostate, std::string, std::int64_t, std::int32_t, bool, float,
                             TXSDateTime, TByteDynArray, TSoapArray, TSoapObject>;
  TData data;

  bool IsNil() const { return std::holds_alternative<std::monostate>(data); }
  bool operator==(const TSoapValue&) const = default;

  // The held value; a value of another kind is a fault of the caller.
  template <class T>
  const T& As() const {
    if (const T* value = std::get_if<T>(&data)) return *value;
    throw std::logic_error("SOAP value of another type");
  }
};

// Spelled out rather than defaulted: clang 14 (the fuzzing build) crashes on
// the defaulted forms of these recursive types.
inline bool TSoapArray::operator==(const TSoapArray& other) const {
  return items == other.items;
}
inline bool TSoapObject::operator==(const TSoapObject& other) const {
  return members == other.members;
}

enum class TWireKind { String, Long, Int, Boolean, Float, DateTime, Base64, Enum, Array, Object };

// Where a type's XML name lives: the schema types, the service's namespace or
// the XML binding's array namespace.
enum class TWireNamespace { Xsd, Service, Array };

struct TWireType;

struct TWireMember {
  std::string_view name;  // element name on the wire
  const TWireType* type;
  bool optional;  // written only when assigned
  // Binding to a member of a data class (the stand-in service walks only the
  // descriptors and need not use these).
  TSoapValue (*get)(const void* object);
  void (*set)(void* object, const TSoapValue& value);
};

struct TWireType {
  std::string_view name;  // XML type name
  TWireKind kind;
  TWireNamespace ns = TWireNamespace::Xsd;
  // Members or items go straight into an argument or result element.
  bool literal = false;
  const TWireType* item = nullptr;                   // arrays: the item type
  std::span<const TWireMember> members = {};         // objects, in wire order
  std::span<const std::string_view> enumNames = {};  // enumerations, by ordinal
};

extern const TWireType kXsString;
extern const TWireType kXsLong;
extern const TWireType kXsInt;
extern const TWireType kXsBoolean;
extern const TWireType kXsFloat;
extern const TWireType kXsDateTime;
extern const TWireType kXsBase64Binary;

// The descriptor of a C++ type (member `type`); data classes and arrays add
// theirs. A type without one does not compile.
template <class T>
struct TWireTypeOf;
// The array type whose items are T.
template <class T>
struct TArrayTypeOf;

template <>
struct TWireTypeOf<std::string> {
  static constexpr const TWireType* type = &kXsString;
};
template <>
struct TWireTypeOf<std::int64_t> {
  static constexpr const TWireType* type = &kXsLong;
};
template <>
struct TWireTypeOf<std::int32_t> {
  static constexpr const TWireType* type = &kXsInt;
};
template <>
struct TWireTypeOf<bool> {
  static constexpr const TWireType* type = &kXsBoolean;
};
template <>
struct TWireTypeOf<float> {
  static constexpr const TWireType* type = &kXsFloat;
};
template <>
struct TWireTypeOf<TXSDateTime> {
  static constexpr const TWireType* type = &kXsDateTime;
};
template <>
struct TWireTypeOf<TByteDynArray> {
  static constexpr const TWireType* type = &kXsBase64Binary;
};
template <class T>
struct TWireTypeOf<std::vector<T>> : TArrayTypeOf<T> {};

template <class T>
struct TIsOptional : std::false_type {};
template <class T>
struct TIsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct TIsVector : std::false_type {};
template <class T>
struct TIsVector<std::vector<T>> : std::true_type {};

template <class T>
constexpr const TWireType& WireTypeOf() {
  return *TWireTypeOf<T>::type;
}

// An enumeration name that is not one of the type's names.
[[noreturn]] void ThrowBadEnumName(const TWireType& type, const std::string& name);

template <class T>
TSoapValue ToValue(const T& value);
template <class T>
void FromValue(const TSoapValue& value, T& out);

template <class T>
TSoapValue ToValue(const T& value) {
  if constexpr (std::is_enum_v<T>) {
    return {std::string(WireTypeOf<T>().enumNames[static_cast<std::size_t>(value)])};
  } else if constexpr (std::is_same_v<T, TByteDynArray>) {
    return {value};
  } else if constexpr (TIsVector<T>::value) {
    TSoapArray array;
    array.items.reserve(value.size());
    for (const auto& item : value) array.items.push_back(ToValue(item));
    return {std::move(array)};
  } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                       !std::is_same_v<T, TXSDateTime>) {
    TSoapObject object;
    for (const TWireMember& member : WireTypeOf<T>().members) {
      object.members.push_back(member.get(&value));
    }
    return {std::move(object)};
  } else {
    WireTypeOf<T>();  // only wire scalars get here
    return {value};
  }
}

// Reads a value into `out`; a nil value leaves `out` as it was.
template <class T>
void FromValue(const TSoapValue& value, T& out) {
  if (value.IsNil()) return;
  if constexpr (std::is_enum_v<T>) {
    const TWireType& type = WireTypeOf<T>();
    const std::string& name = value.As<std::string>();
    for (std::size_t i = 0; i < type.enumNames.size(); ++i) {
      if (type.enumNames[i] == name) {
        out = static_cast<T>(i);
        return;
      }
    }
    ThrowBadEnumName(type, name);
  } else if constexpr (std::is_same_v<T, TByteDynArray>) {
    out = value.As<TByteDynArray>();
  } else if constexpr (TIsVector<T>::value) {
    const auto& items = value.As<TSoapArray>().items;
    out.assign(items.size(), {});
    for (std::size_t i = 0; i < items.size(); ++i) FromValue(items[i], out[i]);
  } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string> &&
                       !std::is_same_v<T, TXSDateTime>) {
    const auto& members = value.As<TSoapObject>().members;
    const auto& wire = WireTypeOf<T>().members;
    for (std::size_t i = 0; i < wire.size() && i < members.size(); ++i) {
      wire[i].set(&out, members[i]);
    }
  } else {
    out = value.As<T>();
  }
}

namespace wire_detail {

template <class C, class V>
C ClassOf(V C::*);
template <class C, class V>
V TypeOf(V C::*);

template <auto M>
struct TMemberAccess {
  using TClass = decltype(ClassOf(M));
  using TField = decltype(TypeOf(M));
  static constexpr bool kOptional = TIsOptional<TField>::value;

  static TSoapValue Get(const void* object) {
    const TField& field = static_cast<const TClass*>(object)->*M;
    if constexpr (kOptional) {
      return field ? ToValue(*field) : TSoapValue{};
    } else {
      return ToValue(field);
    }
  }

  static void Set(void* object, const TSoapValue& value) {
    TField& field = static_cast<TClass*>(object)->*M;
    if constexpr (kOptional) {
      if (value.IsNil()) {
        field.reset();
      } else {
        FromValue(value, field.emplace());
      }
    } else {
      FromValue(value, field);
    }
  }

  static constexpr const TWireType* Type() {
    if constexpr (kOptional) {
      return &WireTypeOf<typename TField::value_type>();
    } else {
      return &WireTypeOf<TField>();
    }
  }
};

}  // namespace wire_detail

// The descriptor of one member of a data class; a std::optional field is an
// optional member whose assigned flag is has_value().
template <auto M>
constexpr TWireMember Member(std::string_view name) {
  using TAccess = wire_detail::TMemberAccess<M>;
  return {name, TAccess::Type(), TAccess::kOptional, &TAccess::Get, &TAccess::Set};
}

// Text forms of the scalar types on the wire. Parse* throw TSoapParseError.
std::string FormatDateTime(TXSDateTime value);
TXSDateTime ParseDateTime(std::string_view text);
std::string EncodeBase64(const TByteDynArray& bytes);
TByteDynArray DecodeBase64(std::string_view text);

}  // namespace vexil
