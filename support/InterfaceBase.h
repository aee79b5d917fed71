// Interfaces joined by identifier, without reference counting.
//
// An interface is an abstract class derived *virtually* from IInterface (so an
// object that implements several shares one IInterface) with a
// static TGUID member `IID`. Objects answer QueryInterface by identifier; taking
// and dropping a reference does nothing, so an object lives until whoever made
// it frees it, and an interface pointer must not be used after that.
//
//   class IFoo : public virtual IInterface {
//    public:
//     static constexpr TGUID IID = MakeGuid("{...}");
//     virtual void Foo() = 0;
//   };
//   class TFoo : public TiUnknownImp, public IFoo {
//    protected:
//     void* InterfaceFor(const TGUID& iid) override {
//       if (void* p = Offer<IFoo>(this, iid)) return p;
//       return TiUnknownImp::InterfaceFor(iid);
//     }
//   };
//
//   if (IFoo* foo = Supports<IFoo>(settings)) foo->Foo();
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// An interface identifier, laid out as the platform's GUID.
struct TGUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  constexpr bool operator==(const TGUID& o) const {
    if (Data1 != o.Data1 || Data2 != o.Data2 || Data3 != o.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (Data4[i] != o.Data4[i]) return false;
    return true;
  }
  constexpr bool operator!=(const TGUID& o) const { return !(*this == o); }
  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
  std::string ToString() const;
};
static_assert(sizeof(TGUID) == 16, "TGUID must have the platform's GUID layout");

namespace guid_detail {
constexpr uint32_t HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? static_cast<uint32_t>(c - '0')
         : (c >= 'A' && c <= 'F') ? static_cast<uint32_t>(c - 'A' + 10)
         : (c >= 'a' && c <= 'f') ? static_cast<uint32_t>(c - 'a' + 10)
                                  : throw "not a hex digit in a GUID";
}
constexpr uint32_t Hex(const char* s, int pos, int digits) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) v = (v << 4) | HexDigit(s[pos + i]);
  return v;
}
}  // namespace guid_detail

// The identifier written as "{2D092E49-005C-472F-A9DE-485E65F9B87F}"; checked
// when it is compiled (a malformed text does not compile in a constant).
template <size_t N>
constexpr TGUID MakeGuid(const char (&s)[N]) {
  static_assert(N == 39, "a GUID is written as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
  if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
    throw "malformed GUID text";
  using guid_detail::Hex;
  return TGUID{Hex(s, 1, 8),
               static_cast<uint16_t>(Hex(s, 10, 4)),
               static_cast<uint16_t>(Hex(s, 15, 4)),
               {static_cast<uint8_t>(Hex(s, 20, 2)), static_cast<uint8_t>(Hex(s, 22, 2)),
                static_cast<uint8_t>(Hex(s, 25, 2)), static_cast<uint8_t>(Hex(s, 27, 2)),
                static_cast<uint8_t>(Hex(s, 29, 2)), static_cast<uint8_t>(Hex(s, 31, 2)),
                static_cast<uint8_t>(Hex(s, 33, 2)), static_cast<uint8_t>(Hex(s, 35, 2))}};
}

// Status codes of QueryInterface (the platform's values).
using HResult = int32_t;
constexpr HResult kS_OK = 0;
constexpr HResult kE_NOINTERFACE = static_cast<HResult>(0x80004002u);
constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);

// The base of every interface: the platform's IUnknown.
class IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  // *Obj := the interface with that identifier (an I* held as void*; turn it
  // back with static_cast<I*>) and kS_OK, or nullptr and kE_NOINTERFACE.
  virtual HResult QueryInterface(const TGUID& iid, void** Obj) = 0;
  virtual int32_t _AddRef() = 0;
  virtual int32_t _Release() = 0;

 protected:
  // Objects are freed by their owner, never through an interface.
  virtual ~IInterface() = default;
};

// The interface I of Obj, or nullptr when Obj is empty or does not offer it.
template <class I>
I* Supports(IInterface* Obj) {
  if (!Obj) return nullptr;
  void* out = nullptr;
  if (Obj->QueryInterface(I::IID, &out) != kS_OK) return nullptr;
  return static_cast<I*>(out);
}

// The base of the settings classes: answers queries by identifier, counts no
// references.
class TiUnknownImp : public virtual IInterface {
 public:
  TiUnknownImp() = default;
  TiUnknownImp(const TiUnknownImp&) = delete;
  TiUnknownImp& operator=(const TiUnknownImp&) = delete;
  ~TiUnknownImp() override = default;

  // kE_POINTER (and no answer) when Obj is null.
  HResult QueryInterface(const TGUID& iid, void** Obj) final;
  int32_t _AddRef() final;   // -1, counts nothing
  int32_t _Release() final;  // -1, never frees the object

  // The object's own IUnknown, the reference that it is handed around as.
  IInterface* AsInterface() { return this; }

 protected:
  // The interface of this object with that identifier, or nullptr. A class
  // that adds interfaces answers its own and passes the rest to its base.
  virtual void* InterfaceFor(const TGUID& iid);

  // Self as interface I when iid names I, else nullptr (Self must implement I).
  template <class I, class Self>
  static void* Offer(Self* self, const TGUID& iid) {
    return iid == I::IID ? static_cast<void*>(static_cast<I*>(self)) : nullptr;
  }
};
