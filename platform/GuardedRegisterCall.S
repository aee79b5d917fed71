/* The guarded register call (i386, GNU as).

   uint32_t platform_guarded_register_call(uint32_t procedure, uint32_t eax,
       uint32_t edx, uint32_t ecx, GuardedCallResult* result)   (cdecl)

   Puts an SEH registration record on FS:[0], loads EAX, EDX and ECX and
   calls the procedure with nothing on the stack. Answers 0 after a return.
   A structured exception inside the call reaches
   platform_guarded_call_handler (GuardedRegisterCall.cpp), which unwinds
   back here through platform_guarded_call_resume; the call then answers 1. */

#include "platform/GuardedRegisterCallLayout.h"

        .text

/* Leaves through the record, ESP pointing at it: unlinks it from FS:[0],
   drops it and restores the callee-saved registers of the prologue. Both
   ways out use it. */
        .macro  GRC_LEAVE_THROUGH_RECORD
        movl    GRC_NEXT(%esp), %eax
        movl    %eax, %fs:0
        addl    $GRC_SIZE, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        .endm

        .globl  _platform_guarded_register_call
        .def    _platform_guarded_register_call; .scl 2; .type 32; .endef
_platform_guarded_register_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        /* The arguments now lie at 20 (procedure), 24, 28, 32 (EAX, EDX,
           ECX) and 36 (result) above ESP. */
        movl    36(%esp), %esi
        subl    $GRC_SIZE, %esp
        movl    %fs:0, %eax
        movl    %eax, GRC_NEXT(%esp)
        movl    $_platform_guarded_call_handler, GRC_HANDLER(%esp)
        movl    $GRC_MAGIC_VALUE, GRC_MAGIC(%esp)
        movl    %esi, GRC_RESULT(%esp)
        movl    %esp, %fs:0

        movl    GRC_SIZE+20(%esp), %ebx
        movl    GRC_SIZE+24(%esp), %eax
        movl    GRC_SIZE+28(%esp), %edx
        movl    GRC_SIZE+32(%esp), %ecx
        call    *%ebx

        /* The procedure has left our record at the head of the chain; take
           ESP from it, whatever the procedure did to ESP. */
        movl    %fs:0, %ecx
        cmpl    $GRC_MAGIC_VALUE, GRC_MAGIC(%ecx)
        jne     9f
        movl    %ecx, %esp
        GRC_LEAVE_THROUGH_RECORD
        xorl    %eax, %eax
        ret

        /* The chain no longer starts with our record: the procedure broke
           it, and nothing on this stack can be trusted any more. */
9:      ud2

/* void platform_guarded_call_resume(void* record, EXCEPTION_RECORD* exception)
   (cdecl, never returns). RtlUnwind(record, 0, exception, 0) runs the
   unwinding of every frame above our record and returns here once FS:[0] is
   our record; then the guarded call is left as if it had returned, with 1.
   RtlUnwind may change any register, so nothing is kept in one. */
        .globl  _platform_guarded_call_resume
        .def    _platform_guarded_call_resume; .scl 2; .type 32; .endef
_platform_guarded_call_resume:
        pushl   $0                             /* ReturnValue */
        pushl   12(%esp)                       /* ExceptionRecord */
        pushl   $0                             /* TargetIp: return here */
        pushl   16(%esp)                       /* TargetFrame: our record */
        call    _RtlUnwind@16
        movl    4(%esp), %esp                  /* the record */
        GRC_LEAVE_THROUGH_RECORD
        movl    $1, %eax
        ret
