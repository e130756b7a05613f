/*
 * Lays out images in a grid of square cells and saves the sheet as one PNG; the arguments are
 * output path, cell size, column count, then the images.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    const char* out = argv[1]; int cell = atoi(argv[2]); int cols = atoi(argv[3]);
    int n = argc - 4, rows = (n + cols - 1) / cols;
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, cols * cell, rows * cell, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(sheet, NULL, 0xFF8A8F99);
    for (int i = 0; i < n; ++i) {
        SDL_Surface* s = IMG_Load(argv[4 + i]);
        if (!s) { fprintf(stderr, "%s: %s\n", argv[4 + i], IMG_GetError()); continue; }
        SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_BLEND);
        /* The longer side fits the cell less 8 pixels: at cell 128 a 240x120 image gets 0.5 and
           lands at (4, 34) in its cell. */
        float k = (float)(cell - 8) / (s->w > s->h ? s->w : s->h);
        if (k > 1.5f) k = 1.5f;
        SDL_Rect r = {(i % cols) * cell + (cell - (int)(s->w * k)) / 2, (i / cols) * cell + (cell - (int)(s->h * k)) / 2, (int)(s->w * k), (int)(s->h * k)};
        SDL_BlitScaled(s, NULL, sheet, &r);
        SDL_FreeSurface(s);
    }
    IMG_SavePNG(sheet, out);
    return 0;
}
