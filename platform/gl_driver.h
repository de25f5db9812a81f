#pragma once

// Keeps the GL driver's libraries mapped until the process ends. SDL unloads
// them when the last context goes; pinning them avoids the driver being
// reloaded at every reset of the window and lets leak reports name them.
void KeepGlDriverLoaded();
