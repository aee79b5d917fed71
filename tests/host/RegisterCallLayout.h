/* Field offsets shared by the call thunk (RegisterCall.S) and its C++ side
   (RegisterCall.h, which checks them against the structures). Plain
   preprocessor text: the assembler includes it too. */
#ifndef TB_REGISTER_CALL_LAYOUT_H
#define TB_REGISTER_CALL_LAYOUT_H

/* TbCall */
#define TBCALL_FN 0
#define TBCALL_SLOT_COUNT 4
#define TBCALL_SLOTS 8
#define TBCALL_EAX 12
#define TBCALL_EDX 16
#define TBCALL_ESP_DELTA 20
#define TBCALL_CLOBBERED 24

/* The thunk's SEH registration record on the stack: the two words that the
   system reads (next, handler), then the thunk's own. */
#define TBFRAME_NEXT 0
#define TBFRAME_HANDLER 4
#define TBFRAME_CALL 8
#define TBFRAME_MAGIC 12
#define TBFRAME_SAVED_EAX 16
#define TBFRAME_SAVED_EDX 20
#define TBFRAME_SIZE 24
#define TBFRAME_MAGIC_VALUE 0x54424831 /* "TBH1" */

/* Values loaded into the callee-saved registers before the call and checked
   after it; the bits of TbCall.clobbered name the registers that differ. */
#define TB_SENTINEL_EBX 0xB0B0B0B0
#define TB_SENTINEL_EDI 0xD1D1D1D1
#define TB_SENTINEL_EBP 0xBEBEBEBE
#define TB_CLOBBERED_EBX 1
#define TB_CLOBBERED_ESI 2
#define TB_CLOBBERED_EDI 4
#define TB_CLOBBERED_EBP 8

/* Register slots that the call does not use carry this value. */
#define TB_UNUSED_SLOT 0xCCCCCCCC

#endif
