// The IDE's register calling convention, for every exported function.
//
//  - The first three 32-bit argument slots travel in EAX, EDX and ECX.
//  - The remaining slots are pushed left to right (the last one lies just
//    above the return address) and the callee removes them.
//  - A Boolean result comes back in AL; a 32-bit result in EAX.
//  - A short-string result is written to a 256-byte buffer whose address the
//    caller passes as one more slot after the declared ones (so in EAX for an
//    export without arguments).
//  - An open short-string argument (an error text) takes two slots: the
//    buffer's address, then its capacity.
//
// GCC's regparm(3) + stdcall gives the register part and the callee pop, but
// GCC pushes right to left. So an export declares its register slots in their
// order and then its STACK slots IN REVERSE ORDER. Example, for the IDE's
// declaration F(A, B, C, D, E):
//
//   TB_EXPORT bool F(uint32_t A, uint32_t B, uint32_t C, uint32_t E, uint32_t D);
//
// Exports are bound through deliverables/toolbridge.def by their undecorated
// names; the linker's stdcall fix-up maps each name to its "@N" symbol.
#pragma once
#include <cstdint>

#if !defined(__i386__)
#error "The exported interface uses the 32-bit x86 register convention"
#endif

#define TB_REGISTER __attribute__((regparm(3), stdcall))
#define TB_EXPORT extern "C" TB_REGISTER

// A Boolean or byte argument: only its low 8 bits are defined (the IDE leaves
// the rest of the register or stack slot as it was).
using TBooleanArg = uint8_t;
