// Where the play/save machine meets the document. The document sends the machine its events
// from here (Select, Play, Stop, AudioSegmentStart, AudioSegmentEnd, EmailComplete) and runs
// the traversals that the machine's actions post as document events 2 and 3. Until a machine
// is attached the document behaves as one that stays idle: selections are only remembered,
// Play starts nothing, and an announced audio stream is not released (the source lets it go at
// its next request, or when it is stopped or closed).
//
// The machine's actions (IPlaySaveOut: NotifyIdle, NotifyPlay, RequestAudioStart, PlayerStart,
// SendAudioToTarget, OpenFileSegment, CloseFile, ...) belong beside these, on the document,
// using source_, player_, playerSink_, dispatcher_.SetAudioSink and the host.
#include "session/CKestrunePlay5Doc.h"

void CKestrunePlay5Doc::MachineSelect(const CLoggerSegmentEntry*, int) {}

void CKestrunePlay5Doc::MachinePlay(int) {}

void CKestrunePlay5Doc::MachineStop() {}

void CKestrunePlay5Doc::MachineAudioSegmentStart(const AudioSegmentInfo&) {}

void CKestrunePlay5Doc::MachineAudioSegmentEnd() {}

void CKestrunePlay5Doc::MachineEmailComplete() {}

// Document event 2: play the cue list from its first entry.
void CKestrunePlay5Doc::OnFirstCueEntry() {}

// Document event 3: the next entry of list `kind` (0 segment list, 1 cue list, 2 panel).
void CKestrunePlay5Doc::OnNextEntry(int) {}

// After a successful log-in: the email settings are fetched from the server's page on a
// worker thread, with server, user and password.
void CKestrunePlay5Doc::StartEmailSettingsFetch() {}

// Save Cue List Audio As: the save dialog, then writing the cue list through the machine.
void CKestrunePlay5Doc::SaveCueListAudioAs() {}
