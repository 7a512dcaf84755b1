#pragma once
// Melds every later group whose lead lies closer than meldDistanceKm to an
// earlier group's lead into that group.

void meldGroups();
