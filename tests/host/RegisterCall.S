/* The test host's call thunk (i386, GNU as). It plays the IDE's side of the
   register calling convention:
     - slots 0, 1, 2 in EAX, EDX, ECX (unused ones hold TB_UNUSED_SLOT),
     - slots 3.. pushed left to right, so the last lies above the return
       address,
     - the callee removes the pushed slots.
   Around the call it keeps an SEH registration record on FS:[0]. After a
   return it records EAX, EDX, the difference of ESP against its value before
   the pushes, and which callee-saved registers changed. A structured
   exception inside the call reaches tb_seh_handler (RegisterCall.cpp),
   which records it and comes back through tb_unwind_and_resume. */

#include "tests/host/RegisterCallLayout.h"

        .text

/* Leaves tb_register_call through its registration record, ESP pointing at
   the record: unlinks the record from FS:[0], drops it and restores the
   callee-saved registers that the prologue pushed. The caller sets EAX and
   returns. Both ways out (a return and a raised exception) use it, so they
   stay the prologue's mirror image. */
        .macro  TB_LEAVE_THROUGH_RECORD
        movl    TBFRAME_NEXT(%esp), %eax
        movl    %eax, %fs:0
        addl    $TBFRAME_SIZE, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        .endm

/* uint32_t tb_register_call(TbCall* call)   (cdecl) */
        .globl  _tb_register_call
        .def    _tb_register_call; .scl 2; .type 32; .endef
_tb_register_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    20(%esp), %esi                 /* the TbCall */

        /* The registration record; ESP at its start is ESP before the pushes. */
        subl    $TBFRAME_SIZE, %esp
        movl    %fs:0, %eax
        movl    %eax, TBFRAME_NEXT(%esp)
        movl    $_tb_seh_handler, TBFRAME_HANDLER(%esp)
        movl    %esi, TBFRAME_CALL(%esp)
        movl    $TBFRAME_MAGIC_VALUE, TBFRAME_MAGIC(%esp)
        movl    %esp, %fs:0

        /* Stack slots 3..n-1, left to right. */
        movl    TBCALL_SLOT_COUNT(%esi), %ecx
        movl    TBCALL_SLOTS(%esi), %edi
        movl    $3, %ebx
1:      cmpl    %ecx, %ebx
        jae     2f
        pushl   (%edi,%ebx,4)
        incl    %ebx
        jmp     1b
2:
        /* Register slots 0..2. */
        movl    $TB_UNUSED_SLOT, %eax
        movl    $TB_UNUSED_SLOT, %edx
        movl    %ecx, %ebx                     /* the count */
        movl    $TB_UNUSED_SLOT, %ecx
        cmpl    $1, %ebx
        jb      3f
        movl    0(%edi), %eax
        cmpl    $2, %ebx
        jb      3f
        movl    4(%edi), %edx
        cmpl    $3, %ebx
        jb      3f
        movl    8(%edi), %ecx
3:
        /* Known values in the registers the callee must preserve (ESI keeps
           the TbCall, whose address the record also holds). */
        movl    $TB_SENTINEL_EBX, %ebx
        movl    $TB_SENTINEL_EDI, %edi
        movl    $TB_SENTINEL_EBP, %ebp
        call    *TBCALL_FN(%esi)

        /* The callee has left our record at the head of the chain. */
        movl    %fs:0, %ecx
        cmpl    $TBFRAME_MAGIC_VALUE, TBFRAME_MAGIC(%ecx)
        jne     9f
        movl    %eax, TBFRAME_SAVED_EAX(%ecx)
        movl    %edx, TBFRAME_SAVED_EDX(%ecx)
        movl    TBFRAME_CALL(%ecx), %edx       /* the TbCall */
        movl    %esp, %eax
        subl    %ecx, %eax
        movl    %eax, TBCALL_ESP_DELTA(%edx)
        xorl    %eax, %eax
        cmpl    $TB_SENTINEL_EBX, %ebx
        je      4f
        orl     $TB_CLOBBERED_EBX, %eax
4:      cmpl    %edx, %esi
        je      5f
        orl     $TB_CLOBBERED_ESI, %eax
5:      cmpl    $TB_SENTINEL_EDI, %edi
        je      6f
        orl     $TB_CLOBBERED_EDI, %eax
6:      cmpl    $TB_SENTINEL_EBP, %ebp
        je      7f
        orl     $TB_CLOBBERED_EBP, %eax
7:      movl    %eax, TBCALL_CLOBBERED(%edx)
        movl    TBFRAME_SAVED_EAX(%ecx), %eax
        movl    %eax, TBCALL_EAX(%edx)
        movl    TBFRAME_SAVED_EDX(%ecx), %eax
        movl    %eax, TBCALL_EDX(%edx)

        /* Back to the record, whatever the callee did to ESP; unlink it. */
        movl    %ecx, %esp
        TB_LEAVE_THROUGH_RECORD
        xorl    %eax, %eax                     /* returned */
        ret

        /* The SEH chain no longer starts with our record: the callee broke
           it, and nothing on this stack can be trusted any more. */
9:      ud2

/* void tb_unwind_and_resume(void* frame, EXCEPTION_RECORD* record)   (cdecl,
   never returns). Unwinds every frame above the thunk's record
   (RtlUnwind(frame, 0, record, 0) returns to its caller once FS:[0] is that
   record), then leaves tb_register_call as if the call had returned, with
   the value 1. RtlUnwind may change any register, so nothing is kept in one. */
        .globl  _tb_unwind_and_resume
        .def    _tb_unwind_and_resume; .scl 2; .type 32; .endef
_tb_unwind_and_resume:
        pushl   $0                             /* ReturnValue */
        pushl   12(%esp)                       /* ExceptionRecord */
        pushl   $0                             /* TargetIp: return here */
        pushl   16(%esp)                       /* TargetFrame: our record */
        call    _RtlUnwind@16
        movl    4(%esp), %esp                  /* the record */
        TB_LEAVE_THROUGH_RECORD
        movl    $1, %eax                       /* raised */
        ret

/* void* tb_seh_head(void)   (cdecl) */
        .globl  _tb_seh_head
        .def    _tb_seh_head; .scl 2; .type 32; .endef
_tb_seh_head:
        movl    %fs:0, %eax
        ret
