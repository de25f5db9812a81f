// The game's state: the unit keeps everything in unit-level variables rather
// than object fields, so the game's classes stay field-less. Every global starts
// at zero, empty or nil. Value ranges and index bounds are part of the types:
// storing a value outside its range or indexing outside an array's bounds raises
// ERangeError and leaves the target unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "game/u_Menu.h"
#include "platform/rtl.h"

// Objects of other units, reached through references.
class TKVTexture;
class TKVModel;
class TKVMusicEngine;
struct TPickHit;

// The unit's own class; it has no fields.
class TVariables {};

// ---- Records -----------------------------------------------------------------

// The stop bounce of one reel. Set-up fields come from the machine definition;
// the others are the bounce in progress.
struct TReelSpin {
  TInteger AmplitudeMin, AmplitudeMax;
  TInteger FrequencyMin, FrequencyMax;
  TInteger DampingMin, DampingMax;  // hundredths
  TShortInt BounceSide;             // quarter turns; negative starts to the other side
  TShortInt BouncesMin, BouncesMax;
  TShortInt DirectionSetting;  // 0: random direction at every stop
  TShortInt BounceDirection;
  TShortInt BouncesLeft;
  float MinAmplitude = 0;
  float Amplitude = 0;
  float Phase = 0;
  float LastSine = 0;
  float Damping = 0;
  float Frequency = 0;
  TFlag TwoSided;
};

struct TLampRow {
  RArray<TByte, 0, 11> Lit;
  RArray<TShortInt, 0, 11> Code;      // negative: only without joker
  RArray<TByte, 0, 3> GroupEnd;       // last lamp of each group, 99 = no such group
  RArray<TCardinal, 0, 3> GroupValue;  // packed value of a completed group
};

struct TLadderLamps {
  RArray<TByte, 0, 39> Step;       // special games shown by the lamp, 0 = prize lamp
  RArray<TCardinal, 0, 39> Entry;  // packed ladder prize entry
  RArray<TByte, 0, 39> Lit;
};

// One machine: its definition, the values derived from it and its state of play.
struct TGameState {
  RArray<float, 1, 5> ReelAngles;
  RArray<RArray<TCardinal, 0, 23>, 0, 2> ReelStrips;
  RArray<TByte, 1, 5> ReelStops;
  RArray<TFlag, 1, 4> ReelStopArmed;
  RArray<TByte, 91, 99> SpecialLineValues;
  RArray<TByte, 92, 99> SpecialScatterValues;
  RArray<TInteger, 0, 29> WinTable;
  RArray<TFlag, 1, 8> BetStepEnabled;
  TFlag BetDisplayLow;
  TFlag BetDisplayHigh;
  TFlag ForcedCashOut;
  TFlag RiskLampMode;
  TFlag RiskLadderOn;
  TFlag Button6Present;
  TFlag JackpotHit;
  TFlag HasBonusField;
  TFlag Button7Present;
  TFlag ReelsAlt;
  TFlag ElectronicDisplay;
  TFlag LampRowOn;
  TFlag SpecialGamesDisc;
  TFlag SphereMapped;
  RArray<float, 0, 11> WinLampX;
  RArray<float, 0, 11> WinLampY;
  RArray<TInteger, 0, 25> RiskFrequencies;
  RArray<TSmallInt, 1, 6> CoinShowerArea;
  RArray<float, 1, 255> CoinShowerX;
  RArray<float, 1, 255> CoinShowerZ;
  RArray<float, 1, 255> CoinShowerAngle;
  float WinLampDepth = 0;
  TLampRow LampRow;
  RArray<float, 0, 23> RiskLampZ;
  RArray<float, 0, 23> RiskLampX;
  RArray<float, 0, 23> RiskLampY;
  RArray<TFlag, 0, 18> ButtonHover;
  RArray<TFlag, 1, 6> Holds;
  RArray<TFlag, 1, 5> ReelHover;
  RArray<TInteger, 0, 23> RiskStepValues;
  RArray<float, 0, 39> LadderLampX;
  RArray<float, 0, 39> LadderLampY;
  float LadderLampDepth = 0;
  TLadderLamps LadderLamps;
  RArray<TByte, 0, 39> LadderLampKind;
  RArray<float, 0, 8> ButtonX;
  RArray<float, 0, 8> ButtonY;
  float ButtonDepth = 0;
  float BackWallDepth = 0;
  float PayoutFade = 0;
  float PlayCoinFade = 0;
  RArray<float, 0, 6> DisplayLayoutA;
  RArray<float, 0, 6> DisplayLayoutB;
  RArray<float, 0, 2> DisplayLayoutC;
  RArray<float, 0, 4> ReelPosX;
  RArray<float, 0, 4> ReelPosY;
  RArray<float, 0, 4> ReelPosZ;
  RArray<float, 0, 6> RiskLampCells;
  RArray<float, 0, 6> BonusFieldCells;
  RArray<TByte, 1, 5> SymbolsPerReel;
  RArray<float, 1, 5> DegreesPerSymbol;
  float ReelAngleOffset = 0;
  RArray<float, 0, 1> InfoPanelPos;
  float GlassOffset = 0;
  RArray<float, 0, 2> CoinTrayPos;
  float SpinAngle = 0;
  float CameraTargetY = 0;
  float ReactionDelay = 0;
  float BonusFieldDepth = 0;
  float LeverFrame = 0;
  float PlayCoinFrame = 0;
  float ReelTilt = 0;
  RArray<float, 0, 13> BonusFieldX;
  RArray<float, 0, 13> BonusFieldY;
  RArray<TByte, 0, 13> BonusFieldValue;
  RArray<TByte, 0, 13> BonusFieldWeight;
  RArray<float, 0, 1> SlotLampPosX;
  RArray<float, 0, 1> SlotLampPosY;
  RArray<float, 0, 1> SlotLampPosZ;
  RArray<float, 0, 1> SlotPartPosX;
  RArray<float, 0, 1> SlotPartPosY;
  RArray<float, 0, 1> SlotPartPosZ;
  RArray<float, 0, 1> SlotPart2PosX;
  RArray<float, 0, 1> SlotPart2PosY;
  RArray<float, 0, 1> SlotPart2PosZ;
  TInteger Credit;
  TInteger TargetCredit;
  TInteger JackpotMax;
  TInteger JackpotStart;
  TInteger Jackpot;
  TWord JackpotMultiplierRange;
  TWord JackpotMultiplierBase;
  TWord CreditAfterForcedCashOut;  // units of 100 cents
  TWord CashOutLimit;              // units of 100 cents
  TWord InsertLimit;               // units of 100 cents
  TWord ReactionDelayMin;          // milliseconds
  TWord ReactionDelayMax;
  RArray<TInteger, 0, 14> SpecialGameEntries;
  TCardinal CreditRollEnd;
  TCardinal CreditCounterDeadline;
  TCardinal SpecialRollEnd;
  TCardinal SpecialStepTime;
  TCardinal StateDeadline;
  TCardinal BonusStepDeadline;
  TByte RiskBlinkInterval;
  TByte BonusStepInterval;
  TByte RiskBlinkLimit;
  TByte BonusSteps;
  TByte RiskWinDelay;  // units of 100 ms
  TByte BonusFieldStyle;
  TByte BonusFieldCount;
  TByte RiskStepCount;
  TByte SpecialReelCount;
  TByte ButtonCount;
  TByte BonusField;  // 255 = none
  TByte Stake;
  TByte SpecialGameWinValue;
  TByte LampCount;
  TByte ReelLayout;
  TByte CashOutAngle;
  TByte ScriptLine;
  TByte MachineType;  // 0..2 special-games family, 3 and above jackpot family
  TByte ReelCount;
  TByte RiskCounter;  // 255 = offer closed
  TByte StartOrder;
  TByte BetStep;
  TByte PrevBetStep;
  TByte JackpotDigitCount;
  TByte PlayState;
  TShortInt BonusLight;
  TShortInt RiskStep;
  TShortInt SpinSpeed;
  TShortInt LookAtHeight;
  TInteger RiskWin;
  TInteger Bet;
  TInteger TotalWagered;
  TInteger TotalWon;
  TInteger Balance;
  TWord RiskMaxSpecialGames;
  TWord SpecialGamesLeft;
  TWord LadderLampCount;
  TWord SpecialGamesTarget;
  TWord SpecialGamesPending;
  TWord SpecialGamesMax;
  TWord ReelStartInterval;
  TWord WinDelay;
  TWord CountUpSteps;
  TInteger WinAmount;
  TFlag ThisGameSpecial;
  TFlag KeepOneUnheld;
  TFlag HoldAcrossBetChange;
  TFlag NoHoldAfterWin;
  TFlag HoldEveryGame;
  TFlag CreditRolling;
  TFlag SpecialRolling;
  TFlag ReadyForStart;
  RArray<TFlag, 1, 5> ReelSpinning;
  TFlag CoinSlotHover;
  TFlag LeverHover;
  TFlag CashOutRequest;
  TFlag CoinMode;
  TFlag IsJackpotFamily;
  TFlag NeutralBackdrop;
  TFlag GlassPresent;
  TFlag CoinShowerPresent;
  TFlag JackpotSignPresent;
  TFlag PlayCoinPresent;
  TFlag BackWallPresent;
  TFlag HoldsOffered;
  TFlag BackAlpha;
  TFlag CashOutHover;
  TFlag PlayCoinHover;
  TFlag BetTextHover;
  TFlag ScriptActive;
  TFlag KeepLastSpecialUntilWin;
  TFlag KeepLastSpecialUntilHigh;
  TFlag LastGameWon;
  TFlag WallBackdrop;
  TFlag AutoFirstStop;
  TFlag LightsAlpha;
  TFlag RiskLightsAlpha;
  TFlag GlassAlpha;
  TFlag BonusLightsAlpha;
  TStringList ScriptLines;
};

// Nudges of the jackpot family.
struct TNudgeState {
  Ranged<uint8_t, 0, 15> NudgeClassCount;
  TByte NudgesWon;
  TByte NudgesShown;
  TFlag NudgeActive;
  TFlag NudgeStopOnWin;
  RArray<TByte, 1, 5> NudgeTarget;
  RArray<float, 0, 15> NudgeLampX;  // entry 0: the nudge button, 1..15 the count lamps
  RArray<float, 0, 15> NudgeLampY;
  RArray<float, 0, 15> NudgeLampZ;
  RArray<float, 1, 5> NudgeUpX;
  RArray<float, 1, 5> NudgeUpY;
  RArray<float, 1, 5> NudgeUpZ;
  RArray<float, 1, 5> NudgeDownX;
  RArray<float, 1, 5> NudgeDownY;
  RArray<float, 1, 5> NudgeDownZ;
  RArray<float, 1, 5> NudgeOffset;
  RArray<TInteger, 0, 15> NudgeTable;  // running sums of the nudge-count weights
  RArray<TShortInt, 1, 5> NudgeDir;
  TShortInt NudgeDelay;  // ms per count step; positive ticks
};

// Light 0 of the scene.
struct TLightSetup {
  RArray<float, 0, 2> Direction;  // x, y, z
  RArray<float, 0, 3> Ambient;    // red, green, blue, alpha
  RArray<float, 0, 3> Diffuse;
};

struct TOddsCalculation {
  TByte TargetCode;
  TByte TargetResult;
  TByte TrialCode;
  TByte TrialResult;
  Ranged<uint8_t, 0, 10> RowsDone;
  TByte Running;
  RArray<TCardinal, 1, 10> Tries;
};

struct TScreenSetup {
  TWord DesignWidth;  // design screen of all 2D layout
  TWord DesignHeight;
  TWord Width;  // display mode handed to the engine
  TWord Height;
  TByte Depth;
  TFlag FullScreen;
};

struct TTransitionSetup {
  TByte PageKind;
  TByte FollowUpKind;
  TWord PageDuration;  // milliseconds
  TWord FollowUpDuration;
};

struct TMouseState {
  TInteger X;  // client pixels
  TInteger Y;
  TShortInt HotspotX;
  TShortInt HotspotY;
  RArray<TFlag, 0, 2> Clicked;  // left, middle, right
  RArray<TFlag, 0, 2> Held;
  TCardinal CursorColor;  // ARGB
};

struct TAntiAliasing {
  RArray<bool, 0, 16> FullScreenSupport;  // index = multisample type; 1 = some type works
  RArray<bool, 0, 16> WindowedSupport;
  TByte Level;
  TByte PendingLevel;
};

// An optional text-shadow layer: an offset and an alpha divisor.
struct TShadowLayer {
  TFlag Enabled;
  TSmallInt OffsetX;
  TSmallInt OffsetY;
  TSmallInt AlphaDivisor;
};

// ---- Globals, in the unit's order ----------------------------------------------
extern TVariables* Variables;
extern TScreenSetup ScreenSetup;
extern TTransitionSetup TransitionSetup;
extern TMouseState Mouse;
extern THint Hint;
extern TGameState GameState;
extern TLightSetup LightSetup;
extern TOddsCalculation OddsCalculation;
extern TNudgeState NudgeState;
// Hit record handed to every pick of the machine drawing (type in engine/u_helperfunctions.h).
extern TPickHit PickHit;
extern RArray<TByte, 0, 1> TextureMipLevels;
extern RArray<TFontMetrics, 0, 3> Fonts;
extern RArray<TShortInt, 0, 3> ExtraSpacing;
extern RArray<TLine, 1, 25> Items;
extern RArray<TItemStyle, 0, 5> ItemStyles;
extern RArray<TShadowLayer, 1, 3> ShadowLayers;
extern RArray<bool, 0, 255> KeyPressed;  // by scan code: went down this frame
extern TAntiAliasing AntiAliasing;
extern RArray<RArray<TWord, 0, 3>, 0, 3> FontRowStarts;  // per font, rows 2..5; $FFFF = none
extern TStringList DisplayModeList;
extern TStringList MachineList;
extern TCardinal FrameTime;
extern TCardinal ExitDeadline;
extern TCardinal CursorColorPlay;
extern TCardinal CursorColorPlayHover;
extern TWord MaxTextureWidth;
extern TWord MaxTextureHeight;
extern TWord FontSizePercent;
extern TWord DisplayModeIndex;
extern TWord DesktopWidth;
extern TWord DesktopHeight;
extern TWord DesktopDepth;
extern TWord GlyphRowHeight;
extern TWord CompetitionGameNo;
extern TWord CompetitionHiscoreGames;
extern TWord CompetitionPoints;
extern TWord CompetitionHiscorePoints;
extern TFlag MouseButtonHeld;
extern TFlag CoinKeyHeld;
extern TFlag ReturnKeyHeld;
extern TFlag JackpotNewHiscore;
extern TFlag DesktopAspect;
extern TFlag QuitRequest;
extern TFlag PageTransitionsOn;
extern TFlag ExitScreenStays;
extern TFlag SoundOn;
extern TFlag ExitByWindowClose;
extern TFlag ShowHints;
extern TFlag ShadowLayersOn;
extern TFlag ShowFps;
extern TFlag CoinTrayPresent;
extern TFlag BigReelPresent;
extern TFlag CompetitionMode;
extern TFlag CompetitionIntro;
extern TFlag CompetitionRunning;
extern TFlag CompetitionNewHiscore;
extern float ScaleX;
extern float ScaleY;
extern float FontScaleX;
extern float FontScaleY;
extern TByte ItemCount;
extern TByte MusicTrack;
extern TByte ExitPageSeconds;
extern TByte LastExitPageSeconds;
extern TByte LanguageCount;
extern TByte MusicCount;
extern TByte MenuSoundCount;
extern TByte LastMachineSound;
extern TByte TextureQualityCount;
extern TByte ObjectDetailCount;
extern TByte FontCount;
extern TByte ExitPagesLeft;
extern TByte ScreenMode;
extern TByte LoadStep;
extern TByte Language;  // 0 English, 1 German
extern TByte FontIndex;
extern TByte GlyphTrim;
extern TByte InfoDocument;
extern TByte InfoSubPage;
extern TByte HoveredItem;
extern TByte MenuPage;
extern TByte PreviousMenuPage;
extern TByte ClickedItemFont;
extern TByte MusicMode;
extern TByte ObjectDetail;
extern TByte TextureQuality;
extern TByte TextureQualityOnEntry;
extern TByte SelectedMachine;
extern TByte MusicVolume;  // 0..49; stream volume percent = value x 2 + 2
extern TInteger DataKey;
extern TInteger SimulationMoney;
extern TInteger SimulationGames;
extern TInteger CompetitionEndMoney;
extern TInteger CompetitionHiscoreMoney;
extern TInteger Hiscore;
extern TShortInt Brightness;
extern std::string GameTitle;
extern std::string CurrentPictureName;
extern TKVTexture* CursorTexture;
extern TKVTexture* CurrentPicture;
extern TKVTexture* NextPicture;
extern TKVTexture* FontTexture;
extern TKVTexture* TexReels;
extern TKVTexture* TexGlass;
extern TKVTexture* TexLights;
extern TKVTexture* TexRiskLights;
extern TKVTexture* TexRoom;
extern TKVTexture* TexBack;
extern TKVTexture* TexSphere;
extern TKVTexture* TexSphere2;
extern RArray<TKVModel*, 0, 22> MachineModels;
extern TKVMusicEngine* MusicEngine;
extern RArray<TReelSpin, 0, 4> ReelSpins;

// The play camera's orbit (yaw and pitch in degrees) and its limits. They
// belong with the play screen; they live here because the machine definition
// sets the distance limits and clamps the distance while it is read.
extern float CameraYaw;
extern float CameraPitch;
extern float CameraDistance;
extern float CameraYawMin;
extern float CameraYawMax;
extern float CameraPitchMin;
extern float CameraPitchMax;
extern float CameraDistanceMin;
extern float CameraDistanceMax;
