/* The registration record of the guarded register call, shared by the
   assembly (GuardedRegisterCall.S) and its C++ side. Plain preprocessor
   text: the assembler includes it too. */
#ifndef PLATFORM_GUARDED_REGISTER_CALL_LAYOUT_H
#define PLATFORM_GUARDED_REGISTER_CALL_LAYOUT_H

/* The two words that the system reads (next, handler), then our own. */
#define GRC_NEXT 0
#define GRC_HANDLER 4
#define GRC_MAGIC 8
#define GRC_RESULT 12 /* GuardedCallResult* of the caller */
#define GRC_SIZE 16
#define GRC_MAGIC_VALUE 0x47524331 /* "GRC1" */

#endif
