/*
 * Only the int constructor marks a message valid, storing its type.
 */
#include "message/ppctrlmessage.h"

PPCtrlMessage::PPCtrlMessage() = default;

PPCtrlMessage::PPCtrlMessage(int ppcmType) : valid(true), ppcmType(ppcmType) {}

PPCtrlMessage::~PPCtrlMessage() = default;
