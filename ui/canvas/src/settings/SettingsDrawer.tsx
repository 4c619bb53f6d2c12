// The settings drawer along the board's right edge: skin, accent theme, navigator, the custom
// colours and opacities, the terminals' transparency and the saved colour sets. Closed, it rests
// outside the board and takes no pointer; open, a clear layer over the board closes it on a click.
import { memo, type ReactNode } from 'react';
import type { Invoke } from '../document/backEnd.ts';
import type { LookChange } from '../document/operations.ts';
import type { CanvasDocument, CustomColors } from '../document/types.ts';
import { chooseSkin, chooseTheme, resetColors } from '../look/lookChanges.ts';
import { opacityRanges, type OpacityField } from '../look/opacity.ts';
import { skins } from '../look/skins.ts';
import { ColorRow } from './ColorRow.tsx';
import { CustomThemes } from './CustomThemes.tsx';
import { OpacityRow } from './OpacityRow.tsx';
import { Switch } from './Switch.tsx';
import { ThemeSwatches } from './ThemeSwatches.tsx';

export type LookFields = Pick<CanvasDocument, 'themeId' | 'skinId' | 'terminalAlpha' | 'customColors' | 'showNavigator'>;

export interface SettingsDrawerProps {
  open: boolean;
  look: LookFields;
  invoke: Invoke;
  onClose(): void;
  setLook(change: LookChange): void;
}

type ColorField = { [K in keyof CustomColors]: CustomColors[K] extends string ? K : never }[keyof CustomColors];

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="settings-section" aria-label={title}>
      <h3 className="settings-heading">{title}</h3>
      {children}
    </section>
  );
}

export const SettingsDrawer = memo(function SettingsDrawer({ open, look, invoke, onClose, setLook }: SettingsDrawerProps) {
  const colors = look.customColors;
  const color = (label: string, field: ColorField) => (
    <ColorRow label={label} value={colors[field]} onChange={(hex) => setLook({ customColors: { [field]: hex } })} />
  );
  const opacity = (label: string, field: Exclude<OpacityField, 'terminalAlpha'>) => (
    <OpacityRow
      label={label}
      value={colors[field]}
      range={opacityRanges[field]}
      onChange={(value) => setLook({ customColors: { [field]: value } })}
    />
  );
  return (
    <>
      {open && <div className="settings-backdrop" onClick={onClose} />}
      <aside className={open ? 'settings-drawer glass open' : 'settings-drawer glass'} aria-label="Settings" aria-hidden={!open} inert={!open}>
        <header className="settings-header">
          <h2>Settings</h2>
          <button type="button" className="settings-button" title="Close" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="settings-scroll">
          <Section title="Mode">
            <div className="settings-row">
              {skins.map((skin) => (
                <button
                  key={skin.id}
                  type="button"
                  className={look.skinId === skin.id ? 'settings-button mode chosen' : 'settings-button mode'}
                  aria-pressed={look.skinId === skin.id}
                  onClick={() => setLook(chooseSkin(skin.id))}
                >
                  {skin.name}
                </button>
              ))}
            </div>
          </Section>
          <Section title="Accent Theme">
            <ThemeSwatches chosen={look.themeId} onChoose={(id) => setLook(chooseTheme(colors, id))} />
          </Section>
          <Section title="UI Elements">
            <Switch label="Navigator" on={look.showNavigator} onChange={(showNavigator) => setLook({ showNavigator })} />
          </Section>
          <Section title="Canvas">
            {color('Background', 'canvasBg')}
            {color('Dot color', 'dotColor')}
            {opacity('Dot intensity', 'dotOpacity')}
          </Section>
          <Section title="Cards">
            {color('Card background', 'cardBg')}
            {opacity('Card opacity', 'cardBgAlpha')}
            {color('Chrome color', 'chromeColor')}
            {opacity('Chrome opacity', 'chromeAlpha')}
          </Section>
          <Section title="Trim">
            {color('Trim color', 'trimColor')}
            {opacity('Trim opacity', 'trimOpacity')}
          </Section>
          <Section title="Transparency">
            <OpacityRow
              label="Terminal background"
              value={look.terminalAlpha}
              range={opacityRanges.terminalAlpha}
              onChange={(terminalAlpha) => setLook({ terminalAlpha })}
            />
          </Section>
          <Section title="Custom Themes">
            <CustomThemes
              invoke={invoke}
              colors={colors}
              onApply={(customColors) => setLook({ customColors })}
              onReset={() => setLook(resetColors())}
            />
          </Section>
        </div>
      </aside>
    </>
  );
});
