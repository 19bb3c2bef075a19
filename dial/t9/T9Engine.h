#pragma once
// The T9 search engine: entries loaded once, then one level of candidate matches per typed key
// (digit mode) or character (text mode). A new key extends only the level below it; a pop
// brings the level below back at once. An engine is used by one thread at a time; creating
// and clearing engines may happen on any thread.
#include "dial/t9/T9Types.h"

#include <cstdint>

// A new empty engine, owned by the process-wide registry until t9_engine_clear; nullptr when
// it cannot be made.
T9Engine* t9_engine_new();
// 0; -1 for no engine or no registry yet, -2 when the registry is empty, -3 when the engine is
// not in it. Frees the engine.
int t9_engine_clear(T9Engine* engine);

// Load the entries after the list's head node (the list stays the caller's). 0, or -1 for no
// engine, list or registry, or when memory runs out (the engine is then left empty).
int t9_load_contacts(T9Engine* engine, const T9ContactList* list);
int t9_load_contacts_text(T9Engine* engine, const T9ContactList* list);

// Digit mode. A key outside 0-9 gives an empty level; a 17th level is ignored.
void t9_push_key(T9Engine* engine, int key);
void t9_pop_key(T9Engine* engine);
void t9_reset_keys(T9Engine* engine);
// Text mode: one byte of the typed text.
void t9_push_char(T9Engine* engine, unsigned char character);

const T9KeyLevel* t9_current_level(const T9Engine* engine);
const T9TextLevel* t9_current_text_level(const T9Engine* engine);
// Entries loaded; 0 for no engine or while no level is held.
std::uint32_t t9_contact_count(const T9Engine* engine);
