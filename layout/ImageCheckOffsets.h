/* What the installer's image check (installer/pc/ImageCheck.S) counts on, for C++ and the
   assembler alike: offsets in the build values (layout/BuildValues.h checks them), and how
   many of the image's first bytes the first check leaves to the second (layout/SelfCheck.h). */
#pragma once

#define BUILT_MARKER_OFFSET_AT 56 /* ConfigBlock.MarkerOffset: the patch stage changes 3 bytes */
#define BUILT_REST_AT 59          /* behind the SelfPatchSize bytes of the block */
#define BUILT_IMAGE_SUM_AT 80     /* SelfCheck.ImageSum, then FileSum: 6 bytes left out */
#define BUILT_START_SUM_AT 86     /* SelfCheck.StartSum */
#define BUILT_STACK_TOP_AT 88     /* SelfCheck.StackTop */
#define FIRST_CHECK_SIZE 0x82     /* the first checks, their way out and its copy of the line */
