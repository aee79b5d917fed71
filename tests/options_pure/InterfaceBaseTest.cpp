// The interface base: queries by identifier, no reference counting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/InterfaceBase.h"

namespace {

class IGreeter : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9}");
  virtual std::string Greet() = 0;
};

class ICounter : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{0A1B2C3D-4E5F-4061-8273-8495A6B7C8D9}");
  virtual int Next() = 0;
};

class INotOffered : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGuid("{FFEEDDCC-BBAA-4998-8776-655443322110}");
};

class TGreeter : public TiUnknownImp, public IGreeter {
 public:
  explicit TGreeter(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~TGreeter() override {
    if (destroyed_) *destroyed_ = true;
  }
  std::string Greet() override { return "hello"; }

 protected:
  void* InterfaceFor(const TGUID& iid) override {
    if (void* p = Offer<IGreeter>(this, iid)) return p;
    return TiUnknownImp::InterfaceFor(iid);
  }

 private:
  bool* destroyed_;
};

// A descendant that adds a second interface keeps answering its base's.
class TGreeterCounter : public TGreeter, public ICounter {
 public:
  int Next() override { return ++n_; }

 protected:
  void* InterfaceFor(const TGUID& iid) override {
    if (void* p = Offer<ICounter>(this, iid)) return p;
    return TGreeter::InterfaceFor(iid);
  }

 private:
  int n_ = 0;
};

TEST(Guid, ParsesTheWrittenFormAndPrintsItBack) {
  constexpr TGUID g = MakeGuid("{2D092E49-005C-472F-A9DE-485E65F9B87F}");
  static_assert(g.Data1 == 0x2D092E49u && g.Data2 == 0x005C && g.Data3 == 0x472F, "fields");
  static_assert(g.Data4[0] == 0xA9 && g.Data4[1] == 0xDE && g.Data4[7] == 0x7F, "bytes");
  EXPECT_EQ(g.ToString(), "{2D092E49-005C-472F-A9DE-485E65F9B87F}");
  EXPECT_EQ(MakeGuid("{2d092e49-005c-472f-a9de-485e65f9b87f}"), g);
  EXPECT_EQ(IInterface::IID.ToString(), "{00000000-0000-0000-C000-000000000046}");
  // A difference in any part makes another identifier.
  for (const TGUID& other : {MakeGuid("{2D092E48-005C-472F-A9DE-485E65F9B87F}"),
                             MakeGuid("{2D092E49-005D-472F-A9DE-485E65F9B87F}"),
                             MakeGuid("{2D092E49-005C-472E-A9DE-485E65F9B87F}"),
                             MakeGuid("{2D092E49-005C-472F-A9DF-485E65F9B87F}"),
                             MakeGuid("{2D092E49-005C-472F-A9DE-485E65F9B87E}")})
    EXPECT_NE(other, g) << other.ToString();
}

TEST(InterfaceBase, AnswersItsInterfacesByIdentifier) {
  TGreeterCounter obj;
  IInterface* ref = obj.AsInterface();

  void* out = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(ref->QueryInterface(IInterface::IID, &out), kS_OK);
  EXPECT_EQ(static_cast<IInterface*>(out), ref);

  ASSERT_EQ(ref->QueryInterface(IGreeter::IID, &out), kS_OK);
  EXPECT_EQ(static_cast<IGreeter*>(out)->Greet(), "hello");
  ASSERT_EQ(ref->QueryInterface(ICounter::IID, &out), kS_OK);
  EXPECT_EQ(static_cast<ICounter*>(out)->Next(), 1);

  // Any interface of the object leads to every other one.
  IGreeter* greeter = Supports<IGreeter>(ref);
  ASSERT_NE(greeter, nullptr);
  ICounter* counter = Supports<ICounter>(greeter);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->Next(), 2);
  EXPECT_EQ(Supports<IInterface>(counter), ref);
}

TEST(InterfaceBase, RefusesAnInterfaceItDoesNotDeclare) {
  TGreeter obj;
  IInterface* ref = obj.AsInterface();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(ref->QueryInterface(INotOffered::IID, &out), kE_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(ref->QueryInterface(ICounter::IID, &out), kE_NOINTERFACE);  // only the descendant has it
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Supports<ICounter>(ref), nullptr);
  EXPECT_EQ(Supports<IGreeter>(nullptr), nullptr);
  EXPECT_EQ(ref->QueryInterface(IGreeter::IID, nullptr), kE_POINTER);
  EXPECT_EQ(static_cast<uint32_t>(kE_NOINTERFACE), 0x80004002u);
}

TEST(InterfaceBase, ReferencesCountNothingAndFreeNothing) {
  bool destroyed = false;
  {
    auto obj = std::make_unique<TGreeter>(&destroyed);
    IGreeter* g = Supports<IGreeter>(obj->AsInterface());
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(g->_AddRef(), -1);
      EXPECT_EQ(g->_Release(), -1);
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(g->_Release(), -1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(g->Greet(), "hello");  // still alive
  }
  EXPECT_TRUE(destroyed);  // its owner frees it, once
}

}  // namespace
