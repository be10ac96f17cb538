#pragma once

// Registers the chat's pictures and word list (":/image/chat/...", ":/clsrc/image/userchat/...",
// ":/otherres/key.txt") and the head picture it shares with the student list. They live in a
// static library, whose resource objects are linked only when something refers to them.
void chatResourcesInitial();
