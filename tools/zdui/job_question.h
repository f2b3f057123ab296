// zdui --job-question: the print-time job name question of a secure job
// that asks for its name when it prints.
#pragma once

#include "platform/spooler/spooler.h"

// Prints a secure job on the printer from its DEVMODE with the question
// asked at print time, so that the user-interface plug-in's document events
// show the job details dialog (the script's steps act on it); the job is
// then abandoned. FALSE when no DC or document could be had.
bool RunJobQuestion(HANDLE printer, LPWSTR printerName, bool* asked);
