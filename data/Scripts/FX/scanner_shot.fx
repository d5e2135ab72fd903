// The scanner's beam from the tool to what it scans: a blue spark every 20 ms of the
// scan along the beam, drifting up, and a brighter glint at the far end every 100 ms.
[0, 100000, 0.02] PARTICLE(23, GetPos(), MOVEMENT(Random(9) - 4, 6, Random(9) - 4), COLORRGBA(80, 160, 255, 200), 0.5, 400);
[0, 100000, 0.1] PARTICLE(23, POS(EndPosX(), EndPosY(), EndPosZ()), MOVEMENT(0, 12, 0), COLORRGBA(160, 220, 255, 255), 1.2, 300);
