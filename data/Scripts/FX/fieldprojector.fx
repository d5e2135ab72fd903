// One point of the projected field: a green wisp rising from near the point four
// times a second, and a faint glow on the point itself each frame.
[0, 1, 0.25] PARTICLE(7, POS(PosX() + Random(21) - 10, PosY() + 4, PosZ() + Random(21) - 10), MOVEMENT(0, 15, 0), COLORRGBA(90, 255, 140, 160), 1.5, 900);
[0, 1, 0] PARTICLE(7, GetPos(), MOVEMENT(0, 2, 0), COLORRGBA(40, 200, 90, 60), 2.5, 120);
