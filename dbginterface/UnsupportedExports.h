// The exports that do no work on the tool (constant answers, refusals,
// connection probes and no-ops), declared for code that calls them in-process.
// Register convention: register slots in order, stack slots in reverse
// (dbginterface/RegisterConvention.h); unnamed slots are never read.
#pragma once
#include <cstdint>

#include "dbginterface/RegisterConvention.h"

// Constant answers: no guard, no log, no error text.
TB_EXPORT bool DBG_TOLVA_CHECK();
TB_EXPORT bool DBG_BRIK_CHECK();
TB_EXPORT bool DBG_SET_TARGET_OUTPUT();
TB_EXPORT bool DBG_LAUNCH_CONFIGURATION(uint32_t, uint32_t, uint32_t, uint32_t);
TB_EXPORT int32_t DBG_PASSTHROUGH();
TB_EXPORT int32_t DBG_QUERY_TARGET_STATUS();
TB_EXPORT void DBG_SET_SLOT();

// Refusals that run whatever the busy flag says and never touch it.
TB_EXPORT bool DBG_SEND_TARGET_INPUT(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_RAM_BREAK(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity,
                                 uint8_t* errMsg);
TB_EXPORT bool DBG_CLEAR_RAM_BREAK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity, uint32_t);

// Refusals under the busy guard.
TB_EXPORT bool DBG_TEST_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TEST_ICD(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TEST_ICD1(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_WRITE_REVISION(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_MCLR_VDD(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_FORCE_CHIP(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_CALC_CHECKSUM(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_WRITE_HSTACK(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg);

// Refusals under the busy guard, with the error text written only while connected.
TB_EXPORT bool DBG_TEST_PRODUCTION(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg, uint32_t,
                                   uint32_t, uint32_t, uint32_t);
TB_EXPORT bool DBG_SET_PROGRAMMING_VOLTAGE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_READ_CONFIGURATION(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg, uint32_t);
TB_EXPORT bool DBG_READ_HSTACK(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg);
TB_EXPORT bool DBG_TOLVA_SET_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TOLVA_DEACTIVATE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TOLVA_SET_STATUS(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TOLVA_PRODUCTION(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TOLVA_BUTTON_CONTROL(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TOLVA_PRODUCTION_TEST(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_START_BOOTLOADER(uint8_t* errMsg, uint32_t errMsgCapacity);

// Refusals that clear the busy flag without taking it; the error text only while connected.
TB_EXPORT bool DBG_GET_DEVICE_ID(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg);
TB_EXPORT bool DBG_TOLVA_BUTTON_PRESSED(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);

// Connection probes under the busy guard.
TB_EXPORT bool DBG_ICD_RESET(uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_TEST_COMM(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_BREAK_MODE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_ERASE_MODE(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_BURN_MODE(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_CALIBRATE_TARGET(uint32_t, uint32_t, uint8_t* errMsg, uint32_t, uint32_t errMsgCapacity);

// Accepted no-ops under the busy guard.
TB_EXPORT bool DBG_READ_REVISION(uint8_t* revision, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SEND_LL_COMMAND(uint32_t, uint32_t, uint32_t, uint32_t errMsgCapacity, uint8_t* errMsg, uint32_t);
TB_EXPORT bool DBG_SET_WARNING_CALLBACK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET_TARGET_ERROR_CALLBACK(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_GET_CLOCK_SPEED(uint32_t, uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
TB_EXPORT bool DBG_SET18FJCHIP(uint32_t, uint8_t* errMsg, uint32_t errMsgCapacity);
