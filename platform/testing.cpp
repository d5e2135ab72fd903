// Test seams of the platform layer.
