
namespace kestrune {

// What a screen reader learns of the player's own controls: the bitmap buttons are push
// buttons that can be pressed, the waveform is a slider whose value is the caret (its text
// says the caret and the selection as times). Their names are their accessible names.
// Main thread only.
#pragma once

class CWaveCtrl;

// Makes the player's controls known to Qt's accessibility; once per process, later calls do
// nothing.
void InstallAccessibleControls();
// Tells an assistive technology that the waveform's caret or selection changed; nothing while
// none listens.
void AnnounceValue(CWaveCtrl* wave);

}  // namespace kestrune
